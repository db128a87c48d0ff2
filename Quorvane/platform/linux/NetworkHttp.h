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

    // The most redirects one request follows.
    static constexpr int maxRedirects = 10;
    // Whether a request under this redirect policy follows one hop: SameOriginRedirectPolicy
    // only within the origin; NoLessSafeRedirectPolicy to any http or https address, but never
    // from https to http; ManualRedirectPolicy never.
    [[nodiscard]] static bool follows(QNetworkRequest::RedirectPolicy policy, const QUrl &from, const QUrl &to);

private:
    [[nodiscard]] static QNetworkAccessManager &network();
};
