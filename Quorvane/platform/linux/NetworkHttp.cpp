#include "platform/linux/NetworkHttp.h"

#include <QNetworkReply>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

namespace {

QCoro::Task<HttpResponse> finish(QNetworkReply *started)
{
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        started, [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP error status is an answer, not a failed transfer.
    if (reply->error() != QNetworkReply::NoError && !status.isValid())
        throw TransferError(reply->errorString());
    co_return HttpResponse{status.isValid() ? status.toInt() : 0, reply->readAll()};
}

} // namespace

QNetworkAccessManager &NetworkHttp::network()
{
    static QNetworkAccessManager *shared = new QNetworkAccessManager();
    return *shared;
}

QCoro::Task<HttpResponse> NetworkHttp::get(QNetworkRequest request)
{
    return finish(network().get(request));
}

QCoro::Task<HttpResponse> NetworkHttp::post(QNetworkRequest request, QByteArray body)
{
    return finish(network().post(request, body));
}
