#pragma once

#include "platform/UserFacingError.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <qcoro/qcorotask.h>

// A transfer that did not complete (no network, time-out, TLS failure, cancelled). Carries the
// HTTP client's own description.
class TransferError final : public UserFacingError
{
public:
    using UserFacingError::UserFacingError;
};

struct HttpResponse
{
    int status = 0; // 0 when the answer was not an HTTP response
    QByteArray body;
};

// The HTTP client of the process.
class Http
{
public:
    virtual ~Http() = default;
    // Sends the request and waits for the whole answer. Any HTTP status is an answer; only a
    // failed transfer throws TransferError.
    virtual QCoro::Task<HttpResponse> get(QNetworkRequest request) = 0;
    virtual QCoro::Task<HttpResponse> post(QNetworkRequest request, QByteArray body) = 0;
};
