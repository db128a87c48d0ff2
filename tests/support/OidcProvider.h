#pragma once

#include <QEventLoop>
#include <QList>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <csignal>
#include <memory>
#include <utility>
#include <sys/prctl.h>

// A standard OpenID Connect authorization server as the identity platform (tests/oidc/provider.js
// on Node.js, see there for its arguments), which also serves the monitoring service's status
// endpoint: a child process on a free loopback port. Only for the tests that name
// QUORVANE_OIDC_PROVIDER.
class OidcProvider final
{
public:
    // The accounts of the platform's sign-in form, and the names their ID tokens carry.
    static inline const QString login = QStringLiteral("dana");
    static inline const QString username = QStringLiteral("dana@contoso.example");
    static inline const QString otherLogin = QStringLiteral("sam");
    static inline const QString otherUsername = QStringLiteral("sam@contoso.example");
    static inline const QString password = QStringLiteral("correct horse");

    explicit OidcProvider(const QStringList &arguments = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test that aborts must not leave the server running with the test's output open.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start(QStringLiteral("node"), QStringList{QStringLiteral(QUORVANE_OIDC_PROVIDER)} + arguments);
        if (!m_process.waitForStarted(10'000))
            qFatal("node did not start");
        while (!m_process.canReadLine() && m_process.waitForReadyRead(20'000)) {
        }
        m_issuer = QString::fromUtf8(m_process.readLine()).trimmed();
        if (!m_issuer.startsWith(QLatin1String("http://127.0.0.1:")))
            qFatal("the authorization server printed no address");
    }

    ~OidcProvider()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5'000))
            m_process.kill();
        m_process.waitForFinished(5'000);
    }

    OidcProvider(const OidcProvider &) = delete;
    OidcProvider &operator=(const OidcProvider &) = delete;

    [[nodiscard]] QString issuer() const { return m_issuer; }

    // A config.json whose identity platform and service are this server.
    [[nodiscard]] QByteArray configJson() const
    {
        return QJsonDocument(
                   QJsonObject{{QStringLiteral("clientId"), QStringLiteral("quorvane-tests")},
                               {QStringLiteral("apiScope"), QStringLiteral("api://quorvane-demo/status.read")},
                               {QStringLiteral("baseURL"), m_issuer},
                               {QStringLiteral("authority"), m_issuer}})
            .toJson();
    }

    // The environment of a `quorvane sign-in` whose browser signs in as `account` and consents,
    // handing the answer to `quorvane`.
    [[nodiscard]] static QProcessEnvironment browserEnvironment(const QString &quorvane, const QString &account = login)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BROWSER"), QStringLiteral(QUORVANE_OIDC_BROWSER));
        environment.insert(QStringLiteral("QUORVANE"), quorvane);
        environment.insert(QStringLiteral("OIDC_LOGIN"), account);
        environment.insert(QStringLiteral("OIDC_PASSWORD"), password);
        return environment;
    }

    // Whether the organisation allows Quorvane offline access from now on. The HTTP status.
    int allowOfflineAccess(bool allowed)
    {
        return post(QStringLiteral("/control/offline-access"),
                    {{QStringLiteral("allowed"), allowed ? QStringLiteral("yes") : QStringLiteral("no")}});
    }

    // Revokes a refresh token at the revocation endpoint (RFC 7009), which ends its whole grant,
    // as an administrator ending the user's sessions would. The HTTP status.
    int revoke(const QString &refreshToken)
    {
        return post(QStringLiteral("/token/revocation"),
                    {{QStringLiteral("token"), refreshToken},
                     {QStringLiteral("token_type_hint"), QStringLiteral("refresh_token")},
                     {QStringLiteral("client_id"), QStringLiteral("quorvane-tests")}});
    }

private:
    int post(const QString &path, const QList<std::pair<QString, QString>> &fields)
    {
        QUrlQuery form;
        for (const auto &[name, value] : fields)
            form.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        QNetworkRequest request(QUrl(m_issuer + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.post(request, form.toString(QUrl::FullyEncoded).toUtf8()));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    QProcess m_process;
    QString m_issuer;
};
