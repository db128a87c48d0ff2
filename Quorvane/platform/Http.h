#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <qcoro/qcorotask.h>
#include <stdexcept>

// A transfer that did not complete (no network, time-out, TLS failure, cancelled). Carries the
// HTTP client's own description.
class TransferError final : public std::runtime_error
{
public:
    explicit TransferError(const QString &description)
        : std::runtime_error(description.toStdString())
        , m_description(description)
    {
    }

    [[nodiscard]] QString description() const { return m_description; }

private:
    QString m_description;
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
