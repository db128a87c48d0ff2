#pragma once

#include "platform/Http.h"

#include <QNetworkAccessManager>

// HTTP on one QNetworkAccessManager shared by every instance: one connection pool and one
// cache of proxies and TLS sessions for the whole process.
class NetworkHttp final : public Http
{
public:
    QCoro::Task<HttpResponse> get(QNetworkRequest request, HttpBounds bounds) override;
    QCoro::Task<HttpResponse> post(QNetworkRequest request, QByteArray body, HttpBounds bounds) override;

private:
    [[nodiscard]] static QNetworkAccessManager &network();
};
