// The demo service as a real peer: the sign-in flow with PKCE and refresh-token rotation, the
// bearer check, and the control endpoint's faults and delays that other tests rely on.

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

const QString kAuthorizePath = QStringLiteral("/organizations/oauth2/v2.0/authorize");
const QString kTokenPath = QStringLiteral("/organizations/oauth2/v2.0/token");
const QString kStatusPath = QStringLiteral("/api/v1/status");
const QString kClientId = QStringLiteral("demo-client");
const QString kRedirectUri = QStringLiteral("quorvaneapp://auth");
const QString kScope = QStringLiteral("api://quorvane/status offline_access openid profile");
constexpr int kTokenLifetime = 1234;
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Form fields of a token request; a null value leaves the field out.
using Fields = QMap<QString, QString>;

struct Answer final
{
    int status = 0;
    QByteArray body;
    QByteArray location;

    [[nodiscard]] QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

struct Pkce final
{
    QString verifier;
    QString challenge;
};

Pkce makePkce()
{
    QByteArray bytes(64, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    const QByteArray verifier = bytes.toBase64(kBase64Url);
    const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(kBase64Url);
    return {QString::fromLatin1(verifier), QString::fromLatin1(challenge)};
}

// Encoded the way browsers send forms, so "+" stands for a space.
QByteArray formBody(const Fields &fields)
{
    QByteArrayList pairs;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (!it.value().isNull())
            pairs.append(it.key().toUtf8() + '=' + QUrl::toPercentEncoding(it.value(), " ").replace(' ', '+'));
    }
    return pairs.join('&');
}

Fields codeRedemption(const QString &code, const QString &verifier)
{
    return {{"grant_type", "authorization_code"}, {"code", code},           {"redirect_uri", kRedirectUri},
            {"code_verifier", verifier},          {"client_id", kClientId}, {"scope", kScope}};
}

Fields refresh(const QJsonObject &tokens)
{
    return {{"grant_type", "refresh_token"},
            {"refresh_token", tokens["refresh_token"].toString()},
            {"client_id", kClientId},
            {"scope", kScope}};
}

QByteArray bearer(const QJsonObject &tokens)
{
    return "Bearer " + tokens["access_token"].toString().toUtf8();
}

// Payload of an ID token; empty unless the token has three parts and a strict base64url payload.
QJsonObject claims(const QString &idToken)
{
    const QStringList parts = idToken.split(u'.');
    if (parts.size() != 3)
        return {};
    const auto payload =
        QByteArray::fromBase64Encoding(parts[1].toLatin1(), kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    return payload ? QJsonDocument::fromJson(*payload).object() : QJsonObject();
}

QJsonArray entriesFor(const QJsonArray &log, const QString &path)
{
    QJsonArray entries;
    for (const QJsonValue &entry : log) {
        if (entry["path"].toString() == path)
            entries.append(entry);
    }
    return entries;
}

} // namespace

class DemoServiceTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void codeFlowWithRefreshRotation_data();
    void codeFlowWithRefreshRotation();
    void refusedCodeRedemption_data();
    void refusedCodeRedemption();
    void bearerCheck_data();
    void bearerCheck();
    void faultAnswersThenNormal_data();
    void faultAnswersThenNormal();
    void tokenFaultLimitedToOneGrant();
    void delayedAnswerDoesNotBlockOthers();

private:
    [[nodiscard]] QNetworkRequest request(const QString &pathAndQuery) const;
    [[nodiscard]] Answer wait(QNetworkReply *pending);
    [[nodiscard]] Answer get(const QString &pathAndQuery, const QByteArray &authorization = {});
    [[nodiscard]] Answer postForm(const QString &path, const Fields &fields);
    [[nodiscard]] Answer control(const QString &action, const QJsonObject &body = {});
    [[nodiscard]] Answer authorize(const Pkce &pkce, const QByteArray &state, bool viaConsentPage);
    [[nodiscard]] QJsonObject signIn();

    QProcess m_service;
    QString m_base;
    QNetworkAccessManager m_network;
};

void DemoServiceTest::initTestCase()
{
    m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_service.start(QStringLiteral(QUORVANE_DEMO_SERVICE),
                    {"--port", "0", "--scenario", "calm", "--token-lifetime", QString::number(kTokenLifetime)});
    QVERIFY(m_service.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_service.canReadLine(), 20000);
    m_base = QString::fromUtf8(m_service.readLine()).chopped(1);
    QVERIFY2(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:[1-9][0-9]*$")).match(m_base).hasMatch(),
             qPrintable(m_base));
}

void DemoServiceTest::init()
{
    QCOMPARE(control(QStringLiteral("reset")).status, 200);
}

void DemoServiceTest::cleanupTestCase()
{
    m_service.terminate();
    QVERIFY(m_service.waitForFinished());
}

void DemoServiceTest::codeFlowWithRefreshRotation_data()
{
    QTest::addColumn<bool>("viaConsentPage");
    QTest::newRow("demo_auto redirects at once") << false;
    QTest::newRow("Continue on the consent page") << true;
}

void DemoServiceTest::codeFlowWithRefreshRotation()
{
    QFETCH(bool, viaConsentPage);
    const Pkce pkce = makePkce();
    // Characters that need escaping must come back exactly as sent.
    const QByteArray state = "a+b/c=d&e f\xC3\xBC";

    const Answer redirect = authorize(pkce, state, viaConsentPage);
    QCOMPARE(redirect.status, 302);
    const QUrl callback(QString::fromUtf8(redirect.location));
    QCOMPARE(callback.scheme(), QStringLiteral("quorvaneapp"));
    QCOMPARE(callback.host(), QStringLiteral("auth"));
    const QUrlQuery callbackQuery(callback);
    QCOMPARE(callbackQuery.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8(), state);
    const QString code = callbackQuery.queryItemValue(QStringLiteral("code"));
    QVERIFY(!code.isEmpty());

    const Answer redeemed = postForm(kTokenPath, codeRedemption(code, pkce.verifier));
    QCOMPARE(redeemed.status, 200);
    const QJsonObject first = redeemed.json();
    QCOMPARE(first["token_type"].toString(), QStringLiteral("Bearer"));
    QCOMPARE(first["scope"].toString(), kScope);
    QCOMPARE(first["expires_in"], QJsonValue(kTokenLifetime));
    QCOMPARE(claims(first["id_token"].toString())["preferred_username"].toString(),
             QStringLiteral("dana@contoso.example"));
    QCOMPARE(claims(first["id_token"].toString())["name"].toString(), QStringLiteral("Dana Demo"));
    const Answer status = get(kStatusPath, bearer(first));
    QCOMPARE(status.status, 200);
    QVERIFY(status.json()["providers"].isArray());

    const Answer refreshed = postForm(kTokenPath, refresh(first));
    QCOMPARE(refreshed.status, 200);
    const QJsonObject second = refreshed.json();
    QVERIFY(second["refresh_token"].toString() != first["refresh_token"].toString());
    QCOMPARE(get(kStatusPath, bearer(second)).status, 200);

    const Answer replayed = postForm(kTokenPath, refresh(first));
    QCOMPARE(replayed.status, 400);
    QCOMPARE(replayed.json()["error"].toString(), QStringLiteral("invalid_grant"));
    const QString description = replayed.json()["error_description"].toString();
    QVERIFY2(description.startsWith(QStringLiteral("AADSTS70008: ")), qPrintable(description));
    QVERIFY(description.contains(QStringLiteral("\r\nTrace ID: ")));
    // A spent token used again is taken as stolen: the whole sign-in is revoked, its newest
    // token too.
    QCOMPARE(postForm(kTokenPath, refresh(second)).status, 400);

    // The log shows each request as decoded by the service.
    const QJsonArray log = QJsonDocument::fromJson(get(QStringLiteral("/control/requests")).body).array();
    const QJsonValue redemption = entriesFor(log, kTokenPath).first();
    QCOMPARE(redemption["method"].toString(), QStringLiteral("POST"));
    QCOMPARE(redemption["contentType"].toString(), QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(redemption["form"]["redirect_uri"].toString(), kRedirectUri);
    QCOMPARE(redemption["form"]["code_verifier"].toString(), pkce.verifier);
    QCOMPARE(entriesFor(log, kStatusPath).first()["authorization"].toString(), QString::fromUtf8(bearer(first)));
    QCOMPARE(entriesFor(log, kAuthorizePath).first()["query"]["code_challenge"].toString(), pkce.challenge);
}

void DemoServiceTest::refusedCodeRedemption_data()
{
    QTest::addColumn<bool>("redeemFirst");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("code");

    const QString grant = QStringLiteral("invalid_grant");
    const QString request = QStringLiteral("invalid_request");
    QTest::newRow("code used twice") << true << QString() << QString() << grant << "AADSTS70008";
    QTest::newRow("verifier of another sign-in")
        << false << "code_verifier" << makePkce().verifier << grant << "AADSTS501481";
    QTest::newRow("no verifier") << false << "code_verifier" << QString() << grant << "AADSTS501481";
    QTest::newRow("unknown code") << false << "code"
                                  << "not-a-code" << grant << "AADSTS70008";
    QTest::newRow("other redirect_uri") << false << "redirect_uri"
                                        << "quorvaneapp://other" << grant << "AADSTS70008";
    QTest::newRow("other client_id") << false << "client_id"
                                     << "another-client" << grant << "AADSTS70008";
    QTest::newRow("no client_id") << false << "client_id" << QString() << request << "AADSTS900144";
    QTest::newRow("no scope") << false << "scope" << QString() << request << "AADSTS900144";
}

void DemoServiceTest::refusedCodeRedemption()
{
    QFETCH(bool, redeemFirst);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, error);
    QFETCH(QString, code);

    const Pkce pkce = makePkce();
    const Answer redirect = authorize(pkce, "state", false);
    QCOMPARE(redirect.status, 302);
    Fields fields =
        codeRedemption(QUrlQuery(QUrl(QString::fromUtf8(redirect.location))).queryItemValue("code"), pkce.verifier);
    if (redeemFirst)
        QCOMPARE(postForm(kTokenPath, fields).status, 200);
    if (!field.isEmpty())
        fields.insert(field, value);

    const Answer refused = postForm(kTokenPath, fields);
    QCOMPARE(refused.status, 400);
    QCOMPARE(refused.json()["error"].toString(), error);
    const QString description = refused.json()["error_description"].toString();
    QVERIFY2(description.startsWith(code + ": "), qPrintable(description));
}

void DemoServiceTest::bearerCheck_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("authorization"); // %1 is the access token; empty: no header
    QTest::addColumn<bool>("expireFirst");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("key"); // a key the answer's JSON object must have

    const QString me = QStringLiteral("/api/v1/me");
    QTest::newRow("status with token") << kStatusPath << "Bearer %1" << false << 200 << "providers";
    QTest::newRow("account with token") << me << "Bearer %1" << false << 200 << "account";
    QTest::newRow("no Authorization") << kStatusPath << QString() << false << 401 << "error";
    QTest::newRow("token without Bearer") << kStatusPath << "%1" << false << 401 << "error";
    QTest::newRow("lower-case bearer") << me << "bearer %1" << false << 401 << "error";
    QTest::newRow("token not issued here") << kStatusPath << "Bearer not-issued-here" << false << 401 << "error";
    QTest::newRow("status, expired token") << kStatusPath << "Bearer %1" << true << 401 << "error";
    QTest::newRow("account, expired token") << me << "Bearer %1" << true << 401 << "error";
}

void DemoServiceTest::bearerCheck()
{
    QFETCH(QString, path);
    QFETCH(QString, authorization);
    QFETCH(bool, expireFirst);
    QFETCH(int, status);
    QFETCH(QString, key);

    const QJsonObject tokens = signIn();
    QVERIFY(!tokens.isEmpty());
    if (expireFirst)
        QCOMPARE(control(QStringLiteral("expire-tokens")).status, 200);
    const QByteArray header = authorization.replace(QStringLiteral("%1"), tokens["access_token"].toString()).toUtf8();

    const Answer answer = get(path, header);
    QCOMPARE(answer.status, status);
    QVERIFY2(answer.json().contains(key), answer.body.constData());
}

void DemoServiceTest::faultAnswersThenNormal_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("faultyAnswers");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("malformed body once") << QJsonObject{{"path", kStatusPath},
                                                        {"status", 503},
                                                        {"body", "{\"providers\": ["},
                                                        {"times", 1}}
                                         << 1 << 503 << QByteArray("{\"providers\": [");
    QTest::newRow("json wins over body, twice") << QJsonObject{{"path", kStatusPath},
                                                               {"status", 403},
                                                               {"json", QJsonObject{{"error", "Plan ended."}}},
                                                               {"body", "ignored"},
                                                               {"times", 2}}
                                                << 2 << 403 << QByteArray(R"({"error":"Plan ended."})");
    QTest::newRow("without times, until reset")
        << QJsonObject{{"path", kStatusPath}, {"status", 500}} << 3 << 500 << QByteArray();
}

void DemoServiceTest::faultAnswersThenNormal()
{
    QFETCH(QJsonObject, fault);
    QFETCH(int, faultyAnswers);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    const QJsonObject tokens = signIn();
    QCOMPARE(control(QStringLiteral("fault"), fault).status, 200);
    for (int i = 0; i < faultyAnswers; ++i) {
        const Answer faulty = get(kStatusPath, bearer(tokens));
        QCOMPARE(faulty.status, status);
        QCOMPARE(faulty.body, body);
    }
    if (!fault.contains("times"))
        QCOMPARE(control(QStringLiteral("reset")).status, 200);

    const Answer normal = get(kStatusPath, bearer(tokens));
    QCOMPARE(normal.status, 200);
    QVERIFY(normal.json()["active_incidents"].isArray());
}

void DemoServiceTest::tokenFaultLimitedToOneGrant()
{
    const QJsonObject refusal{{"error", "invalid_grant"}, {"error_description", "AADSTS50173: Grant revoked."}};
    QCOMPARE(
        control(QStringLiteral("fault"),
                {{"path", kTokenPath}, {"grant", "refresh_token"}, {"status", 400}, {"json", refusal}, {"times", 1}})
            .status,
        200);

    const QJsonObject tokens = signIn();
    QVERIFY2(!tokens.isEmpty(), "a code redemption is not a refresh");
    const Answer refused = postForm(kTokenPath, refresh(tokens));
    QCOMPARE(refused.status, 400);
    QCOMPARE(refused.json(), refusal);
    // The fault answered instead of the endpoint, so the refresh token was not spent.
    QCOMPARE(postForm(kTokenPath, refresh(tokens)).status, 200);
}

void DemoServiceTest::delayedAnswerDoesNotBlockOthers()
{
    const QString downloads = QStringLiteral("/api/v1/downloads");
    const QString portal = QStringLiteral("/api/portal");
    QCOMPARE(control(QStringLiteral("fault"), {{"path", downloads}, {"delayMs", 600000}}).status, 200);
    QCOMPARE(control(QStringLiteral("fault"), {{"path", portal}, {"delayMs", 50}, {"times", 1}}).status, 200);

    std::unique_ptr<QNetworkReply> held(m_network.get(request(downloads)));
    QTRY_VERIFY_WITH_TIMEOUT(
        !entriesFor(QJsonDocument::fromJson(get(QStringLiteral("/control/requests")).body).array(), downloads)
             .isEmpty(),
        20000);

    // A delay without a status gives the normal answer, later.
    const Answer answer = get(portal);
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.body.contains("Quorvane portal (demo)"));
    QVERIFY(!held->isFinished());
    held->abort();
}

QNetworkRequest DemoServiceTest::request(const QString &pathAndQuery) const
{
    QNetworkRequest request(QUrl(m_base + pathAndQuery));
    // The callback address has a scheme no HTTP client can follow.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

Answer DemoServiceTest::wait(QNetworkReply *pending)
{
    const std::unique_ptr<QNetworkReply> reply(pending);
    if (!reply->isFinished()) {
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        finished.wait(20000);
    }
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
            reply->rawHeader("Location")};
}

Answer DemoServiceTest::get(const QString &pathAndQuery, const QByteArray &authorization)
{
    QNetworkRequest message = request(pathAndQuery);
    if (!authorization.isEmpty())
        message.setRawHeader("Authorization", authorization);
    return wait(m_network.get(message));
}

Answer DemoServiceTest::postForm(const QString &path, const Fields &fields)
{
    QNetworkRequest message = request(path);
    message.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    return wait(m_network.post(message, formBody(fields)));
}

Answer DemoServiceTest::control(const QString &action, const QJsonObject &body)
{
    QNetworkRequest message = request(QStringLiteral("/control/") + action);
    message.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    return wait(m_network.post(message, QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

// Runs the authorization request; the answer is the redirect back to the application.
Answer DemoServiceTest::authorize(const Pkce &pkce, const QByteArray &state, bool viaConsentPage)
{
    QString query = QStringLiteral("?client_id=%1&response_type=code&redirect_uri=%2&response_mode=query&scope=%3"
                                   "&code_challenge=%4&code_challenge_method=S256&state=%5&prompt=select_account")
                        .arg(kClientId, kRedirectUri, QString::fromLatin1(QUrl::toPercentEncoding(kScope)),
                             pkce.challenge, QString::fromLatin1(state.toPercentEncoding()));
    if (!viaConsentPage)
        return get(kAuthorizePath + query + QStringLiteral("&demo_auto=1"));

    const Answer page = get(kAuthorizePath + query);
    if (page.status != 200 || !page.body.contains("Dana Demo (dana@contoso.example)"))
        return page;
    const QRegularExpressionMatch link =
        QRegularExpression(QStringLiteral("<a id=\"continue\" href=\"([^\"]+)\">Continue</a>"))
            .match(QString::fromUtf8(page.body));
    if (!link.hasMatch())
        return page;
    return get(link.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")));
}

QJsonObject DemoServiceTest::signIn()
{
    const Pkce pkce = makePkce();
    const Answer redirect = authorize(pkce, "state", false);
    const QString code = QUrlQuery(QUrl(QString::fromUtf8(redirect.location))).queryItemValue("code");
    const Answer redeemed = postForm(kTokenPath, codeRedemption(code, pkce.verifier));
    return redeemed.status == 200 ? redeemed.json() : QJsonObject();
}

QTEST_GUILESS_MAIN(DemoServiceTest)
#include "tst_demo_service.moc"
