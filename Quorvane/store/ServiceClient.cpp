/*
 * Performs one authorized GET per call and turns the answer into either the body or a thrown
 * AuthError whose text can be shown as it is. Nothing but the shared Http object is kept between
 * calls, so token and bounds come in anew each time.
 */
#include "store/ServiceClient.h"

#include "auth/AuthError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <utility>

ServiceClient::ServiceClient(std::shared_ptr<Http> http)
    : m_http(std::move(http))
{}

QCoro::Task<QByteArray> ServiceClient::get(QString address, QString accessToken, HttpBounds bounds) const
{
    QNetworkRequest request{QUrl(address)};
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setRawHeader("Accept", "application/json");
    // A cached answer would show a past state of the service as the present one.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(30'000);

    const HttpResponse response = co_await m_http->get(request, bounds);
    switch (response.status) {
    case 200:
        co_return response.body;
    case 403: {
        // A body that isn't JSON parses to a null document, whose empty object holds no error
        // text, so the fixed line below is thrown.
        const QJsonDocument document = QJsonDocument::fromJson(response.body);
        // An empty text would leave the banner without words: the fixed line stands in for it.
        if (const QJsonValue error = document.object().value(QStringLiteral("error"));
            document.isObject() && error.isString() && !error.toString().trimmed().isEmpty())
            throw AuthError::server(error.toString());
        throw AuthError::server(QStringLiteral("Access to Quorvane was refused (HTTP 403)."));
    }
    case 401:
        throw AuthError::server(
            QStringLiteral("The service didn't accept your sign-in (HTTP 401). Sign out and in again."));
    // Other 2xx answers end here too: a 204 counts as a failure.
    default:
        throw AuthError::server(QStringLiteral("Quorvane service returned HTTP %1. Will retry.").arg(response.status));
    }
}
