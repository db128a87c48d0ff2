#pragma once

#include "platform/Http.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

// The store's one way of talking to the monitoring service: an authorized GET whose body comes
// back only on HTTP 200. Any other answer throws AuthError::server with a line fit for the user;
// a failed transfer throws TransferError. The token never follows a redirect to another origin.
class ServiceClient
{
public:
    explicit ServiceClient(std::shared_ptr<Http> http);

    [[nodiscard]] QCoro::Task<QByteArray> get(QString address, QString accessToken, HttpBounds bounds) const;

private:
    std::shared_ptr<Http> m_http;
};
