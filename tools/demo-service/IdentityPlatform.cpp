/*
 * Plays the sign-in side of OAuth with state held in memory. authorize() shows a page and then
 * redirects with a one-time code; token() trades that code, and later a refresh token, for a new
 * set of tokens; acceptsBearer() checks the access tokens for the service's own endpoints. Both
 * redeem methods end in issueTokens(). A sign-in id created when a code is redeemed passes through
 * each refresh, so that reuse of a spent refresh token can end the whole chain.
 */
#include "IdentityPlatform.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>

namespace {

// Counted from the authorize redirect: a code made at 12:00:00 is refused from 12:10:00 on.
constexpr int kCodeLifetimeSeconds = 600;
const QString kUserName = QStringLiteral("Dana Demo");
const QString kUserEmail = QStringLiteral("dana@contoso.example");
// Fixed directory identifiers of the demo organisation and user.
const QString kTenantId = QStringLiteral("0b6f1c2e-4d7a-4c55-9a1e-7d3f2b8c6e10");
const QString kObjectId = QStringLiteral("5e2d9a41-8c3b-4f6e-b1d7-2a9c4e6f8b03");

// The URL-safe alphabet without "=" padding is what JWT parts and S256 challenges use; it also
// lets a code go into a URL unescaped.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The count is of random bytes, not characters: 48 bytes give 64 characters, 64 give 86 and 16
// give 22.
QString randomToken(int byteCount)
{
    QByteArray bytes(byteCount, Qt::Uninitialized);
    // The array starts uninitialised, so every byte must be written before encoding. The upper
    // bound is exclusive, giving 0 to 255.
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(base64Url(bytes));
}

QString uuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The identity platform's error answer: a code, then trace lines joined by "\r\n".
Reply errorReply(const QString &error, int code, const QString &message)
{
    // The quotes make the Z literal text. The one string serves both the description and the
    // "timestamp" field, so they cannot differ.
    const QString timestamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss'Z'"));
    const QString traceId = uuidText();
    const QString correlationId = uuidText();
    // One arg() call with all the values replaces the markers in a single pass, so a "%3" inside
    // the message, which may quote the client's grant type, is left as it is.
    const QString description = QStringLiteral("AADSTS%1: %2\r\nTrace ID: %3\r\nCorrelation ID: %4\r\nTimestamp: %5")
                                    .arg(QString::number(code), message, traceId, correlationId, timestamp);
    return Reply::json(400,
                       {
                           {"error", error},
                           {"error_description", description},
                           {"error_codes", QJsonArray{code}},
                           {"timestamp", timestamp},
                           {"trace_id", traceId},
                           {"correlation_id", correlationId},
                       });
}

// Shared by unknown, expired, spent and mismatched codes or refresh tokens, so the client cannot
// tell these cases apart.
Reply expiredGrant()
{
    return errorReply(QStringLiteral("invalid_grant"), 70008,
                      QStringLiteral("The provided authorization code or refresh token has expired due to inactivity "
                                     "or was already used. Send a new interactive authorization request for this "
                                     "user and resource."));
}

Reply missingParameter(const QString &name)
{
    return errorReply(QStringLiteral("invalid_request"), 900144,
                      QStringLiteral("The request body must contain the following parameter: '%1'.").arg(name));
}

// Sent as a page and not as an error redirect, since redirect_uri may be the very parameter that
// is missing.
Reply invalidAuthorizeRequest(const QString &problem)
{
    return Reply::html(400, QStringLiteral("Sign-in request is invalid"),
                       QStringLiteral("<h1>Sorry, we can't sign you in</h1>\n<p>%1</p>").arg(problem.toHtmlEscaped()));
}

// Builds header.payload.signature by hand. The caller passes both times so that "exp" equals the
// expiry stored for the access token: with a lifetime of 3600, "exp" is "iat" plus 3600.
QString idToken(const QString &clientId, const QDateTime &now, const QDateTime &expiresAt)
{
    const QJsonObject header{{"typ", "JWT"}, {"alg", "RS256"}, {"kid", "demo-signing-key"}};
    const QJsonObject payload{
        {"aud", clientId},
        {"iss", QStringLiteral("https://login.demo.example/%1/v2.0").arg(kTenantId)},
        {"iat", now.toSecsSinceEpoch()},
        {"nbf", now.toSecsSinceEpoch()},
        {"exp", expiresAt.toSecsSinceEpoch()},
        {"name", kUserName},
        {"preferred_username", kUserEmail},
        {"oid", kObjectId},
        {"tid", kTenantId},
        {"ver", "2.0"},
    };
    // Nobody verifies the demo signature; random bytes give it the usual shape.
    return QString::fromLatin1(base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
                               + base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact)) + '.')
        + randomToken(64);
}

} // namespace

IdentityPlatform::IdentityPlatform(int tokenLifetimeSeconds)
    : m_tokenLifetimeSeconds(tokenLifetimeSeconds)
{}

// Runs in two rounds: the first shows the account page, and the second, marked by demo_auto=1,
// creates the code. The parameter checks come before both. A test can send demo_auto=1 at once to
// skip the page.
Reply IdentityPlatform::authorize(const Incoming &request)
{
    for (const QString &name :
         {QStringLiteral("client_id"), QStringLiteral("redirect_uri"), QStringLiteral("code_challenge")}) {
        if (request.queryText(name).isEmpty())
            return invalidAuthorizeRequest(QStringLiteral("The request has no '%1'.").arg(name));
    }
    // redeemCode always hashes the verifier, so no other method could match later. An absent
    // method is refused too.
    if (request.queryText(QStringLiteral("code_challenge_method")) != QLatin1String("S256"))
        return invalidAuthorizeRequest(QStringLiteral("'code_challenge_method' must be S256."));

    if (request.queryText(QStringLiteral("demo_auto")) != QLatin1String("1")) {
        // Continue repeats this very request, so the state travels on byte for byte.
        const QString continueUrl =
            request.path + u'?' + request.url.query(QUrl::FullyEncoded) + QStringLiteral("&demo_auto=1");
        // Escaping turns each "&" of the link into "&amp;", which the browser turns back when it
        // reads the attribute.
        return Reply::html(200, QStringLiteral("Sign in to your account"),
                           QStringLiteral("<h1>Pick an account</h1>\n"
                                          "<p>Signed in as Dana Demo (dana@contoso.example)</p>\n"
                                          "<p>Quorvane (demo) will read the status of your organisation.</p>\n"
                                          "<p><a id=\"continue\" href=\"%1\">Continue</a></p>")
                               .arg(continueUrl.toHtmlEscaped()));
    }

    const QString code = randomToken(48);
    const QString redirectUri = request.queryText(QStringLiteral("redirect_uri"));
    // redeemCode compares the client, redirect URI and challenge kept here with the token request.
    m_codes.insert(code,
                   {request.queryText(QStringLiteral("client_id")), redirectUri,
                    request.queryText(QStringLiteral("code_challenge")), request.queryText(QStringLiteral("scope")),
                    QDateTime::currentDateTimeUtc().addSecs(kCodeLifetimeSeconds)});

    QByteArray location = redirectUri.toUtf8() + (redirectUri.contains(u'?') ? '&' : '?') + "code=" + code.toLatin1();
    // Read as bytes, not text, so a state that is not valid UTF-8 also returns unchanged. It is
    // encoded again on the way out: "a+b" is sent as "a%2Bb". An empty state is still returned, an
    // absent one is not.
    if (const std::optional<QByteArray> state = request.queryBytes(QStringLiteral("state")))
        location += "&state=" + state->toPercentEncoding();
    Reply reply =
        Reply::html(302, QStringLiteral("Redirecting"), QStringLiteral("<p>Returning to the application.</p>"));
    reply.headers.emplaceBack("Location", location);
    return reply;
}

// client_id and scope are checked before the grant type is looked at. A missing grant_type falls
// through to the unsupported answer.
Reply IdentityPlatform::token(const Fields &form)
{
    for (const QString &name : {QStringLiteral("client_id"), QStringLiteral("scope")}) {
        if (form.value(name).isEmpty())
            return missingParameter(name);
    }
    const QString grantType = form.value(QStringLiteral("grant_type"));
    if (grantType == QLatin1String("authorization_code"))
        return redeemCode(form);
    if (grantType == QLatin1String("refresh_token"))
        return redeemRefreshToken(form);
    return errorReply(QStringLiteral("unsupported_grant_type"), 70003,
                      QStringLiteral("The app requested an unsupported grant type '%1'.").arg(grantType));
}

// The parameter check runs before the code is taken, so a request without redirect_uri does not
// spend it.
Reply IdentityPlatform::redeemCode(const Fields &form)
{
    for (const QString &name : {QStringLiteral("code"), QStringLiteral("redirect_uri")}) {
        if (form.value(name).isEmpty())
            return missingParameter(name);
    }
    // A code is spent by its first redemption, successful or not.
    const std::optional<PendingCode> pending = m_codes.contains(form.value(QStringLiteral("code")))
        ? std::optional(m_codes.take(form.value(QStringLiteral("code"))))
        : std::nullopt;
    // The redirect URI must equal the one from the authorize request as text. The code is already
    // gone at this point, so a mismatch means signing in again.
    if (!pending || pending->expiresAt <= QDateTime::currentDateTimeUtc()
        || pending->clientId != form.value(QStringLiteral("client_id"))
        || pending->redirectUri != form.value(QStringLiteral("redirect_uri")))
        return expiredGrant();

    // PKCE check: the hashed verifier must equal the challenge sent to authorize. The 32-byte
    // digest encodes to 43 characters, so a challenge with a trailing "=" would not match.
    const QByteArray verifierDigest =
        QCryptographicHash::hash(form.value(QStringLiteral("code_verifier")).toUtf8(), QCryptographicHash::Sha256);
    if (QString::fromLatin1(base64Url(verifierDigest)) != pending->challenge)
        return errorReply(QStringLiteral("invalid_grant"), 501481,
                          QStringLiteral("The Code_Verifier does not match the code_challenge supplied in the "
                                         "authorization request."));
    // The random value starts a new sign-in id. The scope comes from this token request, not from
    // the authorize request.
    return issueTokens({pending->clientId, form.value(QStringLiteral("scope")), randomToken(16)});
}

// Suppose a sign-in yields R1, and R1 is traded for R2. Presenting R1 again is refused and also
// removes R2, so the client has to sign in anew.
Reply IdentityPlatform::redeemRefreshToken(const Fields &form)
{
    const QString refreshToken = form.value(QStringLiteral("refresh_token"));
    if (refreshToken.isEmpty())
        return missingParameter(QStringLiteral("refresh_token"));
    // Looked up first, because a spent token has left m_refreshTokens and would otherwise pass for
    // an unknown one.
    if (const auto spent = m_spentRefreshTokens.constFind(refreshToken); spent != m_spentRefreshTokens.cend()) {
        const QString signIn = *spent;
        // Other sign-ins keep their refresh tokens, and access tokens already issued last until
        // their own expiry.
        m_refreshTokens.removeIf([&signIn](const auto &token) { return token.value().signIn == signIn; });
        return expiredGrant();
    }
    const auto grant = m_refreshTokens.constFind(refreshToken);
    // A token shown with the wrong client id is refused but stays live, since it is removed only
    // after this check.
    if (grant == m_refreshTokens.cend() || grant->clientId != form.value(QStringLiteral("client_id")))
        return expiredGrant();
    // Rotation: the token just presented is spent.
    const Grant spent = *grant;
    // The grant was copied out first, because removing the entry invalidates the iterator.
    m_refreshTokens.remove(refreshToken);
    m_spentRefreshTokens.insert(refreshToken, spent.signIn);
    return issueTokens({spent.clientId, form.value(QStringLiteral("scope")), spent.signIn});
}

// Only the access token gets an expiry. The refresh token lasts until it is spent, revoked or its
// sign-in is ended. Earlier access tokens stay valid after a refresh.
Reply IdentityPlatform::issueTokens(const Grant &grant)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime expiresAt = now.addSecs(m_tokenLifetimeSeconds);
    const QString accessToken = randomToken(64);
    const QString refreshToken = randomToken(64);
    m_accessTokenExpiry.insert(accessToken, expiresAt);
    m_refreshTokens.insert(refreshToken, grant);
    return Reply::json(200,
                       {
                           {"token_type", "Bearer"},
                           {"scope", grant.scope},
                           {"expires_in", m_tokenLifetimeSeconds},
                           {"ext_expires_in", m_tokenLifetimeSeconds},
                           {"access_token", accessToken},
                           {"refresh_token", refreshToken},
                           {"id_token", idToken(grant.clientId, now, expiresAt)},
                       });
}

// The scheme must be written exactly "Bearer " with that capital and one space. A token is refused
// from the instant of its expiry, which expireAccessTokens relies on.
bool IdentityPlatform::acceptsBearer(const std::optional<QByteArray> &authorization) const
{
    static const QByteArray prefix = QByteArrayLiteral("Bearer ");
    if (!authorization || !authorization->startsWith(prefix))
        return false;
    const auto expiry = m_accessTokenExpiry.constFind(QString::fromUtf8(authorization->mid(prefix.size())));
    return expiry != m_accessTokenExpiry.cend() && QDateTime::currentDateTimeUtc() < *expiry;
}

// Refresh tokens are left alone, so a client can recover without a new sign-in.
void IdentityPlatform::expireAccessTokens()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (QDateTime &expiry : m_accessTokenExpiry)
        expiry = now;
}

// Clearing the spent list as well makes old tokens merely unknown, with the same expired answer.
// Access tokens and pending codes go on working.
void IdentityPlatform::revokeRefreshTokens()
{
    m_refreshTokens.clear();
    m_spentRefreshTokens.clear();
}
