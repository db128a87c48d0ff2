/*
 * Plays the browser's part of a sign-in with a single GET: demo_auto=1 is added to the request and
 * the Location header becomes the callback.
 */
#include "AutoConsentBrowser.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <qcoro/qcoronetworkreply.h>

QCoro::Task<std::optional<QUrl>> AutoConsentBrowser::start(QUrl request, QString callbackScheme)
{
    lastRequest = request;
    if (cancel)
        co_return std::nullopt;
    QUrl consent = request;
    QUrlQuery query(consent);
    query.addQueryItem(QStringLiteral("demo_auto"), QStringLiteral("1"));
    consent.setQuery(query);

    static QNetworkAccessManager network;
    QNetworkRequest get(consent);
    // If Qt followed the redirect, the callback address would be lost.
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(get));
    co_await reply.get();
    const QUrl callback = QUrl::fromEncoded(reply->rawHeader("Location"));
    // Without a Location the URL is empty and its scheme doesn't match, which ends like a cancel.
    if (callback.scheme() != callbackScheme)
        co_return std::nullopt;
    co_return tamper ? tamper(callback) : callback;
}
