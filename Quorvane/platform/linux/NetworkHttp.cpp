#include "platform/linux/NetworkHttp.h"

#include "platform/linux/SystemProxy.h"

#include <QNetworkReply>
#include <QTimer>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

namespace {

const QString notInTime = QStringLiteral("The server didn't answer in time.");
const QString redirected = QStringLiteral("The server sent the request to another address, which Quorvane doesn't follow.");

QString tooLarge(qint64 maxBytes)
{
    return QStringLiteral("The server's answer was larger than %1 MB.").arg(maxBytes / (1024 * 1024));
}

// Qt reports an HTTP error status as an error of the reply too; those codes are answers, the
// others are transfers that did not complete.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError)
        || error == QNetworkReply::ProtocolInvalidOperationError;
}

QCoro::Task<HttpResponse> finish(QNetworkReply *started, HttpBounds bounds)
{
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(started, [](QNetworkReply *r) {
        r->disconnect();
        r->deleteLater();
    });

    // Why the reply was aborted here, if it was: Qt reports both as a cancelled operation.
    enum class Stop { none, tooLarge, deadline } stop = Stop::none;
    QByteArray body;
    // The body is taken as it arrives, so Qt's buffer stays small and the bound holds while
    // reading, before the whole answer is in memory.
    const auto take = [&] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (body.size() + reply->bytesAvailable() > bounds.maxBytes
            || (declared.isValid() && declared.toLongLong() > bounds.maxBytes)) {
            stop = Stop::tooLarge;
            reply->abort();
            return;
        }
        body += reply->readAll();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), take);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), take);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&] {
        stop = Stop::deadline;
        reply->abort();
    });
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
    case Stop::none:
        break;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw TransferError(notInTime); // the inactivity limit, the only other abort
    if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError)
        throw TransferError(redirected);
    if (error != QNetworkReply::NoError && (!status.isValid() || !isHttpStatusError(error)))
        throw TransferError(reply->errorString());
    if (!status.isValid())
        throw TransferError(reply->errorString());
    // Qt may report a cut-short answer with an error status as that status alone: an answer
    // shorter than it said it would be did not complete, whatever its status.
    if (const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        declared.isValid() && body.size() < declared.toLongLong())
        throw TransferError(QStringLiteral("The server closed the connection before the whole answer arrived."));
    // A redirect the request's policy did not follow.
    if (reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        throw TransferError(redirected);
    co_return HttpResponse{status.toInt(), body};
}

} // namespace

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
    return finish(network().get(request), bounds);
}

QCoro::Task<HttpResponse> NetworkHttp::post(QNetworkRequest request, QByteArray body, HttpBounds bounds)
{
    return finish(network().post(request, body), bounds);
}
