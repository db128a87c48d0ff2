#pragma once

#include "platform/UserFacingError.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <chrono>
#include <qcoro/qcorotask.h>

// A transfer that did not complete (no network, time-out, TLS failure, cut short, too large, a
// refused redirect). Carries one line for the user.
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

// What one request may take from the network. Past either bound the request fails as a
// TransferError, so a hostile or broken server can neither fill the memory nor hold a caller
// for ever by dripping bytes under the inactivity limit.
struct HttpBounds
{
    qint64 maxBytes = 0;
    std::chrono::milliseconds deadline{0};
    // Whether the body's memory is kept, once its caller has let go of the body, for the next
    // answer to a request that keeps it too: for a large document fetched again every few
    // minutes, whose pages would otherwise be taken afresh from the system each time.
    bool keepsMemory = false;

    // The status document, which lists every provider of large organisations.
    static HttpBounds statusDocument() { return {32 * 1024 * 1024, std::chrono::seconds(60), true}; }
    // The account, token and downloads documents: a few fields each.
    static HttpBounds smallDocument() { return {1024 * 1024, std::chrono::seconds(60)}; }
};

// The HTTP client of the process.
class Http
{
public:
    virtual ~Http() = default;
    // Sends the request and waits for the whole answer. Any HTTP status of a complete answer is
    // an answer; a failed transfer throws TransferError, whatever status came before it. A
    // redirect is followed only as the request's redirect policy allows (a request that carries
    // a token keeps to its origin; one that carries none, as a release download, may go to any
    // origin but never from https to http), a bounded number of times; one that is not followed
    // is a failed transfer too, so a token never goes where its request did not. Requests speak
    // HTTP/1.1 and go through the session's proxy, never around one that is set.
    virtual QCoro::Task<HttpResponse> get(QNetworkRequest request, HttpBounds bounds) = 0;
    virtual QCoro::Task<HttpResponse> post(QNetworkRequest request, QByteArray body, HttpBounds bounds) = 0;
};
