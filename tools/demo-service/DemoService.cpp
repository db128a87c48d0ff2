/*
 * Routes each request to one of two sides: paths under the control prefix read or change the test
 * state, while other paths are logged, matched against the faults and answered as the service or
 * identity platform would. Both sides build a Reply value first and send() writes it last, which
 * lets a delayed fault hold a finished answer in a timer. The sides meet in the members:
 * replacement documents, download files, faults and the identity object. reset() undoes the
 * control changes to documents, files, faults and log, but leaves issued and revoked tokens as
 * they are.
 */
#include "DemoService.h"

#include <QCryptographicHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

const QString kStatusPath = QStringLiteral("/api/v1/status");
const QString kAccountPath = QStringLiteral("/api/v1/me");
const QString kControlPrefix = QStringLiteral("/control/");
const QString kDownloadPrefix = QStringLiteral("/api/download/");

void send(QHttpServerResponder &&responder, const Reply &reply)
{
    QHttpServerResponse response(reply.contentType, reply.body, QHttpServerResponse::StatusCode(reply.status));
    for (const auto &[name, value] : reply.headers)
        response.addHeader(name, value);
    response.write(std::move(responder));
}

// Takes a document, not an object, so that arrays such as the request log can be sent; Reply::json
// accepts objects only.
Reply compact(int status, const QJsonDocument &document)
{
    return Reply::jsonBytes(status, document.toJson(QJsonDocument::Compact));
}

Reply ok()
{
    return Reply::json(200, {{"ok", true}});
}

Reply badControl(const QString &message)
{
    return Reply::json(400, {{"error", message}});
}

Reply notFound()
{
    return Reply::json(404, {{"error", "not_found"}});
}

Reply unauthorized()
{
    Reply reply =
        Reply::json(401, {{"error", "invalid_token"}, {"message", "The access token is missing, unknown or expired."}});
    reply.headers.emplaceBack("WWW-Authenticate", R"(Bearer error="invalid_token")");
    return reply;
}

// Qt HTTP Server writes only the status codes it has a reason phrase for.
bool isKnownStatus(int status)
{
    return QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(status) != nullptr;
}

// Parsing serves only as a check. The posted bytes are stored as they came, so the service sends
// back exactly what the test wrote, and a parse error leaves the earlier document in place.
Reply storeDocument(std::optional<QByteArray> &document, const QByteArray &body)
{
    QJsonParseError error;
    QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return badControl(QStringLiteral("The document is not JSON: %1").arg(error.errorString()));
    document = body;
    return ok();
}

} // namespace

DemoService::DemoService(Scenario scenario, int tokenLifetimeSeconds, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_scenario(scenario)
    , m_identity(tokenLifetimeSeconds)
{}

// Keeps the release twice: the m_offered members are what reset() returns to, the other two are
// live and may be overwritten by control requests.
void DemoService::offerRelease(const QString &version, const QByteArray &archive)
{
    // Size and hash come from the same bytes that are served, so document and download agree until
    // a control request replaces one of them.
    const QJsonObject release{
        {"version", version},
        {"size", archive.size()},
        {"sha256", QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex())},
        {"url", "https://quorvane.example/download/linux/Quorvane-" + version + ".tar.gz"},
        {"notes", "A newer build of the demo, signed for it."}};
    m_offeredDownloads =
        QJsonDocument(QJsonObject{{"mac", QJsonValue::Null}, {"linux", release}}).toJson(QJsonDocument::Compact);
    m_offeredArchive = archive;
    m_downloadsDocument = m_offeredDownloads;
    // The key is what follows /api/download/ in the request path.
    m_downloadFiles.insert(QStringLiteral("linux"), archive);
}

// Returns true throughout, because each request is answered here, now or later; false would pass
// it on to missingHandler.
bool DemoService::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const Incoming incoming = Incoming::from(request);
    // Control requests leave before the log and the faults, so a fault cannot block the request
    // that would clear it, and reading the log does not add to it.
    if (incoming.path.startsWith(kControlPrefix)) {
        send(makeResponder(request, socket), controlReply(incoming));
        return true;
    }

    m_requests.append(incoming.toLogEntry());
    // Call this once per request, since it uses up one of a fault's counted uses.
    const std::optional<Fault> fault = takeFault(incoming);
    // A fault that only delays still has its normal answer computed now, so tokens are issued or
    // spent on arrival and the reply shows the state of that moment.
    const Reply reply = fault && fault->reply ? *fault->reply : serviceReply(incoming);
    if (!fault || fault->delayMs <= 0) {
        send(makeResponder(request, socket), reply);
        return true;
    }
    // The responder waits aside while the event loop goes on serving other connections. A client
    // that gave up in the meantime has no socket left to answer.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    // Passing this as context drops the callback if the service is destroyed first. The responder
    // can only be moved, so the shared pointer keeps it alive and the lambda copyable.
    QTimer::singleShot(fault->delayMs, this, [socket = QPointer<QTcpSocket>(socket), responder, reply] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            send(std::move(*responder), reply);
    });
    return true;
}

void DemoService::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    send(makeResponder(request, socket), notFound());
}

// The token endpoint is the one POST accepted, so the branches after the method check can assume
// GET. A wrong method gets 404, like an unknown path.
Reply DemoService::serviceReply(const Incoming &request)
{
    const QString &path = request.path;
    if (request.method == QLatin1String("POST") && path == QLatin1String("/organizations/oauth2/v2.0/token"))
        return m_identity.token(request.form);
    if (request.method != QLatin1String("GET"))
        return notFound();

    // The bearer check precedes the replacement documents, so a replaced status still answers 401
    // without a valid token.
    if (path == kStatusPath || path == kAccountPath) {
        if (!m_identity.acceptsBearer(request.header("Authorization")))
            return unauthorized();
        if (path == kStatusPath)
            return m_statusDocument ? Reply::jsonBytes(200, *m_statusDocument)
                                    : Reply::json(200, statusDocument(m_scenario, QDateTime::currentDateTimeUtc()));
        return m_accountDocument
            ? Reply::jsonBytes(200, *m_accountDocument)
            : Reply::json(200,
                          {{"account", QJsonObject{{"org_name", "Contoso Demo"}, {"plan", "team"}}},
                           {"setup", QJsonObject{{"health", true}, {"channels", false}}}});
    }
    if (path == QLatin1String("/api/v1/downloads"))
        return m_downloadsDocument ? Reply::jsonBytes(200, *m_downloadsDocument)
                                   : Reply::json(200, {{"mac", QJsonValue::Null}, {"linux", QJsonValue::Null}});
    if (path.startsWith(kDownloadPrefix)) {
        // The rest of the path is a hash key, not a file name: "/api/download/linux" looks up
        // "linux", and a key that was not stored gives 404.
        const auto file = m_downloadFiles.constFind(path.mid(kDownloadPrefix.size()));
        return file != m_downloadFiles.cend() ? Reply{200, "application/octet-stream", *file, {}} : notFound();
    }
    if (path == QLatin1String("/api/portal"))
        return Reply::html(200, QStringLiteral("Quorvane portal (demo)"),
                           QStringLiteral("<h1>Quorvane portal (demo)</h1>\n"
                                          "<p>Contoso Demo, team plan. Alert channels are not set up yet.</p>"));
    if (path == QLatin1String("/organizations/oauth2/v2.0/authorize"))
        return m_identity.authorize(request);
    return notFound();
}

Reply DemoService::controlReply(const Incoming &request)
{
    const QString action = request.path.mid(kControlPrefix.size());
    if (request.method == QLatin1String("GET") && action == QLatin1String("requests"))
        return compact(200, QJsonDocument(m_requests));
    if (request.method != QLatin1String("POST"))
        return notFound();

    if (action == QLatin1String("fault"))
        return addFault(request.body);
    if (action == QLatin1String("status"))
        return storeDocument(m_statusDocument, request.body);
    if (action == QLatin1String("me"))
        return storeDocument(m_accountDocument, request.body);
    if (action == QLatin1String("downloads"))
        return storeDocument(m_downloadsDocument, request.body);
    // The body is stored unparsed under the name left after "download/". The downloads document
    // does not change with it, so a test can make the two disagree.
    if (action == QLatin1String("download/linux") || action == QLatin1String("download/mac")) {
        m_downloadFiles.insert(action.mid(QStringLiteral("download/").size()), request.body);
        return ok();
    }
    if (action == QLatin1String("expire-tokens")) {
        m_identity.expireAccessTokens();
        return ok();
    }
    if (action == QLatin1String("revoke-refresh-tokens")) {
        m_identity.revokeRefreshTokens();
        return ok();
    }
    if (action == QLatin1String("reset")) {
        reset();
        return ok();
    }
    return notFound();
}

// Settings are checked before the list is touched, so a refused request leaves the existing faults
// alone. A body that is no JSON object reads as an empty one and fails for lack of a path.
Reply DemoService::addFault(const QByteArray &body)
{
    const QJsonObject settings = QJsonDocument::fromJson(body).object();
    Fault fault;
    fault.path = settings.value("path").toString();
    if (fault.path.isEmpty())
        return badControl(QStringLiteral("A fault needs a \"path\"."));
    fault.grant = settings.value("grant").toString();
    fault.delayMs = settings.value("delayMs").toInt();
    // The default of -1 covers both an absent "times" and one that is no integer; the next check
    // tells them apart. Absent is accepted as unlimited, while "2" in quotes or 0 is refused.
    fault.remaining = settings.value("times").toInt(-1);
    if (settings.contains("times") && fault.remaining < 1)
        return badControl(QStringLiteral("\"times\" must be a positive integer."));

    // Without "status" the fault has no reply of its own, and "json" and "body" are ignored.
    if (settings.contains("status")) {
        const int status = settings.value("status").toInt();
        if (!isKnownStatus(status))
            return badControl(QStringLiteral("Status %1 cannot be sent.").arg(status));
        // "json" wins over "body". An explicit null counts as present and is refused. "body" goes
        // out unchecked under the JSON content type, so a test can send malformed JSON.
        const QJsonValue json = settings.value("json");
        if (json.isObject())
            fault.reply = compact(status, QJsonDocument(json.toObject()));
        else if (json.isArray())
            fault.reply = compact(status, QJsonDocument(json.toArray()));
        else if (!json.isUndefined())
            return badControl(QStringLiteral("\"json\" must be an object or an array."));
        else
            fault.reply = Reply::jsonBytes(status, settings.value("body").toString().toUtf8());
    }

    // A new fault for the same path and grant replaces the old one.
    m_faults.removeIf([&](const Fault &other) { return other.path == fault.path && other.grant == fault.grant; });
    // Order matters, because takeFault uses the first match: a fault for any grant added earlier
    // hides a later one for a single grant on the same path.
    m_faults.append(fault);
    return ok();
}

std::optional<DemoService::Fault> DemoService::takeFault(const Incoming &request)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        // The whole path must match, not just a prefix.
        if (it->path != request.path
            || (!it->grant.isEmpty() && it->grant != request.form.value(QStringLiteral("grant_type"))))
            continue;
        // Copied because the erase below ends the entry's life.
        const Fault fault = *it;
        // With 2 uses the count goes to 1, then to 0, and the second use removes the fault. A
        // count of -1 fails the first test and is never lowered.
        if (it->remaining > 0 && --it->remaining == 0)
            m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

void DemoService::reset()
{
    m_faults.clear();
    m_statusDocument.reset();
    m_accountDocument.reset();
    m_downloadsDocument = m_offeredDownloads;
    m_downloadFiles.clear();
    // Whether a release was offered is read from the document, not the archive, so even an empty
    // archive is put back.
    if (m_offeredDownloads)
        m_downloadFiles.insert(QStringLiteral("linux"), m_offeredArchive);
    m_requests = QJsonArray();
}
