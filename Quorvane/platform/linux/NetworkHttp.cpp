#include "platform/linux/NetworkHttp.h"

#include "platform/linux/SystemProxy.h"

#include <QNetworkReply>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <qcoro/qcoronetworkreply.h>

namespace {

const QString notInTime = QStringLiteral("The server didn't answer in time.");
const QString redirected =
    QStringLiteral("The server sent the request to another address, which Quorvane doesn't follow.");
const QString cutShort = QStringLiteral("The server closed the connection before the whole answer arrived.");
const QString unreadable = QStringLiteral("The server's answer couldn't be read.");

// What Qt may hold of an answer that has not been read yet. Without a bound its network thread
// queues every piece it reads (a 1-byte chunk costs far more than its byte) and reports none
// while more are queued, so an endless stream of small chunks grows the memory past any bound
// checked on what was read.
constexpr qint64 readBufferBytes = 16 * 1024;

// Room left unused past a body's end: a JSON parser reads a few bytes past the text it parses,
// and with this room the decoder reads the body where it lies instead of copying it first.
constexpr qint64 roomPastBody = 64;

QString tooLarge(qint64 maxBytes)
{
    return QStringLiteral("The server's answer was larger than %1 MB.").arg(maxBytes / (1024 * 1024));
}

// The error Qt reports with an answer of this HTTP status. The same codes also stand for failures
// of their own (a decompression bomb is UnknownContentError), so an error is the answer's only
// when it is the one its status gives.
QNetworkReply::NetworkError statusError(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        if (status > 500)
            return QNetworkReply::UnknownServerError;
        if (status >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

// One line for a transfer that did not complete, by the kind of failure.
QString failure(const QNetworkReply &reply)
{
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the inactivity limit, the only abort not ours
        return notInTime;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return redirected;
    case QNetworkReply::RemoteHostClosedError:
        return cutShort;
    // An answer arrived but is not what its status says: a body that doesn't decompress or
    // decompresses past Qt's bomb guard, a garbled answer.
    case QNetworkReply::NoError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return unreadable;
    // The connection, the proxy or TLS failed: Qt's own words name the host or the reason.
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        break;
    }
    return reply.errorString();
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto port = [](const QUrl &url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); };
    return a.scheme() == b.scheme() && a.host() == b.host() && port(a) == port(b);
}

// The memory of the last body whose bounds keep it, shared with the body until its caller lets go.
QByteArray &keptBody()
{
    static QByteArray body;
    return body;
}

// An empty body in the kept memory when no caller holds it any more; otherwise a new one.
QByteArray takeKeptBody()
{
    QByteArray body = std::exchange(keptBody(), QByteArray());
    if (!body.isDetached())
        return QByteArray();
    body.resize(0);
    return body;
}

QCoro::Task<HttpResponse> send(QNetworkRequest request, HttpBounds bounds,
                               std::function<QNetworkReply *(const QNetworkRequest &)> start)
{
    SystemProxy::check(request.url());
    // HTTP/2's header limits cannot be set: an endless run of CONTINUATION frames is buffered
    // whole. HTTP/1.1's parser holds one header line at a time.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are checked here, hop by hop, by the rule the caller's policy names.
    const auto policy = QNetworkRequest::RedirectPolicy(
        request.attribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy).toInt());
    if (policy != QNetworkRequest::ManualRedirectPolicy)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(start(request), [](QNetworkReply *r) {
        r->disconnect();
        r->deleteLater();
    });
    reply->setReadBufferSize(readBufferBytes);

    // Why the reply was aborted here, if it was: Qt reports each as a cancelled operation.
    enum class Stop { none, tooLarge, deadline, redirect } stop = Stop::none;
    const auto abort = [&](Stop why) {
        stop = why;
        reply->abort();
    };
    QByteArray body = bounds.keepsMemory ? takeKeptBody() : QByteArray();
    // The body is taken as it arrives, so the bound holds while reading, before the whole answer
    // is in memory.
    const auto take = [&] {
        if (!reply->isOpen())
            return;
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        const qint64 available = reply->bytesAvailable();
        if (body.size() + available > bounds.maxBytes
            || (declared.isValid() && declared.toLongLong() > bounds.maxBytes))
            return abort(Stop::tooLarge);
        // A large body is read in place into room made once for the length the server declares
        // (a hint: a compressed body grows past it), not copied as it grows piece by piece.
        if (body.isEmpty() && declared.isValid())
            body.reserve(declared.toLongLong() + roomPastBody);
        const qsizetype at = body.size();
        body.resize(at + available);
        body.resize(at + std::max<qint64>(reply->read(body.data() + at, available), 0));
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), take);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), take);
    // What Qt has received, read or not.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [&](qint64 received, qint64) {
        if (received > bounds.maxBytes)
            abort(Stop::tooLarge);
    });
    QUrl at = request.url();
    int hops = 0;
    QObject::connect(reply.get(), &QNetworkReply::redirected, reply.get(), [&](const QUrl &target) {
        if (++hops > NetworkHttp::maxRedirects || !NetworkHttp::follows(policy, at, target))
            return abort(Stop::redirect);
        at = target;
        Q_EMIT reply->redirectAllowed();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&] { abort(Stop::deadline); });
    deadline.start(bounds.deadline);

    if (!reply->isFinished())
        co_await reply.get();
    deadline.stop();
    if (stop == Stop::none)
        take();

    switch (stop) {
    case Stop::tooLarge:
        throw TransferError(tooLarge(bounds.maxBytes));
    case Stop::deadline:
        throw TransferError(notInTime);
    case Stop::redirect:
        throw TransferError(redirected);
    case Stop::none:
        break;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || reply->error() != statusError(status.toInt()))
        throw TransferError(failure(*reply));
    // An interim status is no answer: Qt 6.4 ends some chains of redirects on one, without a body.
    if (status.toInt() < 200)
        throw TransferError(cutShort);
    // Qt may report a cut-short answer with an error status as that status alone: an answer
    // shorter than it said it would be did not complete, whatever its status.
    if (const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        declared.isValid() && body.size() < declared.toLongLong())
        throw TransferError(cutShort);
    // Qt reads a chunk size it cannot parse (one past 64 bits, say) as the last chunk, so a
    // garbled first chunk makes a 200 without a body. No document Quorvane asks for is empty.
    if (status.toInt() == 200 && body.isEmpty() && reply->rawHeader("Transfer-Encoding").toLower().contains("chunked"))
        throw TransferError(cutShort);
    // A redirect the request's policy did not follow.
    if (reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        throw TransferError(redirected);
    if (bounds.keepsMemory)
        keptBody() = body;
    co_return HttpResponse{status.toInt(), body};
}

} // namespace

bool NetworkHttp::follows(QNetworkRequest::RedirectPolicy policy, const QUrl &from, const QUrl &to)
{
    const bool web = to.scheme() == QLatin1String("https") || to.scheme() == QLatin1String("http");
    switch (policy) {
    case QNetworkRequest::SameOriginRedirectPolicy:
        return sameOrigin(from, to);
    case QNetworkRequest::NoLessSafeRedirectPolicy:
        return web && !(from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http"));
    case QNetworkRequest::ManualRedirectPolicy:
    case QNetworkRequest::UserVerifiedRedirectPolicy:
        break;
    }
    return false;
}

QNetworkAccessManager &NetworkHttp::network()
{
    static QNetworkAccessManager *shared = [] {
        auto *manager = new QNetworkAccessManager();
        manager->setProxyFactory(new SystemProxy());
        return manager;
    }();
    return *shared;
}

QCoro::Task<HttpResponse> NetworkHttp::get(QNetworkRequest request, HttpBounds bounds)
{
    return send(std::move(request), bounds, [](const QNetworkRequest &ready) { return network().get(ready); });
}

QCoro::Task<HttpResponse> NetworkHttp::post(QNetworkRequest request, QByteArray body, HttpBounds bounds)
{
    return send(std::move(request), bounds,
                [body = std::move(body)](const QNetworkRequest &ready) { return network().post(ready, body); });
}
