/*
 * Starts the demo service as a child process, learns its address from the first line it prints and
 * then steers it over HTTP. The constructor returns only once the address is known, or ends the
 * test process, so the other methods can build on m_baseURL without checking it. Requests share
 * one network manager and look synchronous to the caller, who waits in a nested event loop.
 */
#include "DemoService.h"

#include "AutoConsentBrowser.h"
#include "Await.h"
#include "auth/Auth.h"
#include "platform/linux/NetworkHttp.h"
#include "platform/linux/SecretServiceKeychain.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>

namespace {

// The check matters: a reply that has already finished won't emit finished() again, and the loop
// would never end. The caller still owns the reply.
QNetworkReply *waitFor(QNetworkReply *reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    return reply;
}

// Never destroyed: as a static object it would go in the exit handlers, after the application,
// and stop its HTTP thread while that thread may still be handling a connection's end.
QNetworkAccessManager &network()
{
    static auto *manager = new QNetworkAccessManager();
    return *manager;
}

} // namespace

DemoService::DemoService(const QStringList &arguments)
{
    // Errors go straight to the test's own log, while standard output stays readable here for the
    // address.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that aborts (a failed check, a sanitizer report, the test library's watchdog) must
    // not leave the service running with the test's output open: the runner would wait for it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Port 0 lets the system pick a free port, so tests running side by side don't collide.
    m_process.start(QStringLiteral(QUORVANE_DEMO_SERVICE),
                    QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    if (!m_process.waitForStarted(10'000))
        qFatal("demo service did not start");
    // Output may arrive in pieces, so this reads on until a whole line is there. It gives up when
    // ten seconds bring nothing new or the process ends; the check of the address then fails.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(10'000)) {
    }
    m_baseURL = QString::fromUtf8(m_process.readLine()).trimmed();
    if (!m_baseURL.startsWith(QLatin1String("http://127.0.0.1:")))
        qFatal("demo service printed no address");
}

DemoService::~DemoService()
{
    // A polite request first, then a kill after five seconds. The last wait lets QProcess collect
    // the ended child before it is destroyed itself.
    m_process.terminate();
    if (!m_process.waitForFinished(5'000))
        m_process.kill();
    m_process.waitForFinished(5'000);
}

QByteArray DemoService::configJson() const
{
    return QJsonDocument(QJsonObject{{QStringLiteral("clientId"), QStringLiteral("quorvane-tests")},
                                     {QStringLiteral("apiScope"), QStringLiteral("api://quorvane-demo/status.read")},
                                     {QStringLiteral("baseURL"), m_baseURL},
                                     {QStringLiteral("authority"), m_baseURL}})
        .toJson();
}

// "reset" is posted to /control/reset. Without an HTTP answer there is no status attribute and the
// result is 0, so comparing with 200 catches that too.
int DemoService::control(const QString &path, const QByteArray &body)
{
    QNetworkRequest request(QUrl(m_baseURL + QStringLiteral("/control/") + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(waitFor(network().post(request, body)));
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

int DemoService::control(const QString &path, const QJsonObject &body)
{
    return control(path, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QJsonArray DemoService::requests()
{
    std::unique_ptr<QNetworkReply> reply(
        waitFor(network().get(QNetworkRequest(QUrl(m_baseURL + QStringLiteral("/control/requests"))))));
    return QJsonDocument::fromJson(reply->readAll()).array();
}

// An entry without a path gives an empty string, so the indexes match those of requests().
QStringList DemoService::requestPaths()
{
    QStringList paths;
    for (const QJsonValue &request : requests())
        paths.append(request.toObject().value(QStringLiteral("path")).toString());
    return paths;
}

std::optional<QString> DemoService::storeSignIn() const
{
    Platform platform;
    platform.keychain = std::make_shared<SecretServiceKeychain>();
    platform.http = std::make_shared<NetworkHttp>();
    platform.webAuth = std::make_shared<AutoConsentBrowser>();
    Auth auth(decodeAppConfig(configJson()), m_baseURL, platform);
    // Runs the sign-in to its end in this thread and rethrows what it throws, so the name is read
    // only after the outcome is settled.
    await(auth.signIn());
    return auth.username();
}
