#include "store/ServiceClient.h"

#include "Auth/AuthError.h"
#include "platform/Http.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>

QCoro::Task<QByteArray> get(QString address, QString accessToken)
{
    QNetworkRequest request{QUrl(address)};
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(30'000);

    const HttpResponse response = co_await Http::get(request);
    switch (response.status) {
    case 200:
        co_return response.body;
    case 403: {
        const QJsonDocument document = QJsonDocument::fromJson(response.body);
        if (const QJsonValue error = document.object().value(QStringLiteral("error")); document.isObject() && error.isString())
            throw AuthError::server(error.toString());
        throw AuthError::server(QStringLiteral("Access to Quorvane was refused (HTTP 403)."));
    }
    case 401:
        throw AuthError::server(QStringLiteral("The service didn't accept your sign-in (HTTP 401). Sign out and in again."));
    default:
        throw AuthError::server(QStringLiteral("Quorvane service returned HTTP %1. Will retry.").arg(response.status));
    }
}
