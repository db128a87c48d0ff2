#include "auth/Auth.h"

#include "auth/AuthError.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <exception>
#include <qcoro/qcorosignal.h>
#include <utility>

namespace {

const QString redirectURI = QStringLiteral("quorvaneapp://auth");
const QString callbackScheme = QStringLiteral("quorvaneapp");
const QString noLastingSignIn = QStringLiteral(
    "The identity platform granted no lasting sign-in. Ask your IT department to allow offline access for Quorvane.");
const QString unsavedSignIn = QStringLiteral("Couldn't save your sign-in in the keyring. Unlock it and try again.");
constexpr qint64 expiryMarginSeconds = 120;
// Refusals of a refresh token that another process replaced meanwhile, before giving up.
constexpr int maxRefreshAttempts = 3;
constexpr qint64 defaultLifetimeSeconds = 3600;
// The lifetime an answer may give is kept within these bounds, so that an absurd value can
// neither put the expiry before the token was issued nor keep a token for ever. Anything shorter
// than the margin is still refreshed on every call, as the margin says.
constexpr double shortestLifetimeSeconds = 60;
constexpr double longestLifetimeSeconds = 24 * 3600;

QByteArray secureRandomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

QString queryEscape(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, ":/"));
}

bool isRefreshRefusal(const QJsonValue &error)
{
    return error.isString()
        && (error.toString() == QLatin1String("invalid_grant")
            || error.toString() == QLatin1String("interaction_required"));
}

} // namespace

Auth::Auth(AppConfig config, QString authority, const Platform &platform, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_authority(std::move(authority))
    , m_keychain(platform.keychain)
    , m_lock(platform.refreshLock)
    , m_http(platform.http)
    , m_session(platform.webAuth)
    , m_now(platform.now)
{
    load();
}

QCoro::Task<> Auth::load()
{
    const QPointer<Auth> alive(this);
    const quint64 session = m_sessions;
    std::optional<QString> username;
    bool signedIn = true;
    try {
        const std::optional<QString> refreshToken = co_await m_keychain->read(QStringLiteral("refresh_token"));
        if (!alive)
            co_return;
        signedIn = refreshToken.has_value();
        if (signedIn)
            username = co_await m_keychain->read(QStringLiteral("username"));
    } catch (const KeychainError &) {
        // A locked keyring hides whether a sign-in is stored: the first token request tells,
        // and until then its failure is what the user sees.
    }
    if (!alive)
        co_return;
    m_loaded = true;
    // A sign-in or sign-out while the store answered knows better than what was read before it.
    if (m_sessions == session) {
        setUsername(username);
        setSignedIn(signedIn);
    }
    Q_EMIT loadedChanged();
}

QCoro::Task<> Auth::ready()
{
    if (!m_loaded)
        co_await qCoro(this, &Auth::loadedChanged);
}

QString Auth::authorizeEndpoint() const
{
    return m_authority + QStringLiteral("/organizations/oauth2/v2.0/authorize");
}

QUrl Auth::authorizationRequest(const QString &challenge, const QString &state) const
{
    const QList<std::pair<QString, QString>> parameters = {
        {QStringLiteral("client_id"), m_config.clientId},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("redirect_uri"), redirectURI},
        {QStringLiteral("response_mode"), QStringLiteral("query")},
        {QStringLiteral("scope"), m_config.scope()},
        {QStringLiteral("code_challenge"), challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("state"), state},
        {QStringLiteral("prompt"), QStringLiteral("select_account")},
    };
    QStringList query;
    for (const auto &[name, value] : parameters)
        query.append(queryEscape(name) + QLatin1Char('=') + queryEscape(value));
    return QUrl::fromEncoded((authorizeEndpoint() + QLatin1Char('?') + query.join(QLatin1Char('&'))).toUtf8());
}

QString Auth::tokenEndpoint() const
{
    return m_authority + QStringLiteral("/organizations/oauth2/v2.0/token");
}

QCoro::Task<> Auth::signIn()
{
    const QPointer<Auth> alive(this);
    // Counted from the browser's opening until the sign-in is stored or has failed.
    setPendingSignIns(m_pendingSignIns + 1);
    std::exception_ptr failure;
    try {
        co_await signInThroughBrowser();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        throw AuthError::cancelled();
    setPendingSignIns(m_pendingSignIns - 1);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> Auth::signInThroughBrowser()
{
    const QPointer<Auth> alive(this);
    const QString verifier = base64url(secureRandomBytes(64));
    const QString challenge = codeChallenge(verifier);
    const QString state = base64url(secureRandomBytes(16));

    const QUrl request = authorizationRequest(challenge, state);

    if (!m_session)
        throw AuthError::cancelled();
    const std::optional<QUrl> callback = co_await m_session->start(request, callbackScheme);
    if (!alive || !callback)
        throw AuthError::cancelled();

    // Nothing in the answer counts, its error text included, before its state is this sign-in's.
    const QMap<QString, QString> answer = callbackParameters(*callback);
    if (!answer.contains(QStringLiteral("state")) || answer.value(QStringLiteral("state")) != state)
        throw AuthError::server(QStringLiteral("Invalid sign-in response"));
    if (answer.contains(QStringLiteral("error")))
        throw AuthError::server(
            answer.value(QStringLiteral("error_description"), answer.value(QStringLiteral("error"))));
    if (!answer.contains(QStringLiteral("code")))
        throw AuthError::server(QStringLiteral("Invalid sign-in response"));

    QMap<QString, QString> fields;
    fields.insert(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    fields.insert(QStringLiteral("code"), answer.value(QStringLiteral("code")));
    fields.insert(QStringLiteral("redirect_uri"), redirectURI);
    fields.insert(QStringLiteral("code_verifier"), verifier);
    const Tokens tokens = co_await redeem(std::move(fields));
    if (!alive)
        throw AuthError::cancelled();
    // Without a refresh token the next start would find no sign-in: nothing is kept, and an
    // earlier sign-in stays as it was.
    if (!tokens.refreshToken)
        throw AuthError::server(noLastingSignIn);

    // Stored under the refresh lock, so that a refresh of the earlier sign-in in another process
    // can't write its successor over this one.
    std::unique_ptr<RefreshLock::Hold> hold;
    if (m_lock)
        hold = co_await m_lock->acquire();
    if (!alive)
        throw AuthError::cancelled();
    if (!m_keychain->set(*tokens.refreshToken, QStringLiteral("refresh_token")))
        throw AuthError::server(unsavedSignIn);
    ++m_sessions;
    keep(tokens);
    setSignedIn(true);
}

void Auth::cancelSignIn()
{
    if (m_session)
        m_session->cancelAll();
}

QCoro::Task<QString> Auth::token()
{
    if (m_accessToken && m_expiresAt > m_now().addSecs(expiryMarginSeconds))
        co_return QString(*m_accessToken); // a copy: qcoro moves from a returned lvalue

    // Overlapping calls share one refresh: where the identity platform rotates refresh tokens, a
    // second request with the same token would be refused and end the sign-in. The signal comes
    // from this object, so it is still there when the wait ends.
    if (m_refreshing) {
        co_await qCoro(this, &Auth::refreshEnded);
        if (m_refreshFailure)
            std::rethrow_exception(m_refreshFailure);
        co_return m_accessToken.value_or(QString());
    }

    const QPointer<Auth> alive(this);
    m_refreshing = true;
    std::exception_ptr failure;
    try {
        co_await renew();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        throw AuthError::cancelled();
    m_refreshing = false;
    m_refreshFailure = failure;
    Q_EMIT refreshEnded();
    if (failure)
        std::rethrow_exception(failure);
    co_return m_accessToken.value_or(QString());
}

QCoro::Task<> Auth::renew()
{
    const QPointer<Auth> alive(this);
    const quint64 session = m_sessions;
    // Held from reading the stored token until its successor is stored.
    std::unique_ptr<RefreshLock::Hold> hold;
    if (m_lock)
        hold = co_await m_lock->acquire();
    if (!alive)
        throw AuthError::cancelled();

    // Read under the lock, so a token another process has rotated meanwhile is the one sent.
    // A platform that refuses it may have been answered by such a process just before the
    // lock was taken, by one that doesn't take it: the read after a refusal tells.
    std::optional<QString> sent;
    for (int attempt = 0; attempt < maxRefreshAttempts; ++attempt) {
        const std::optional<QString> stored = co_await m_keychain->read(QStringLiteral("refresh_token"));
        if (!alive)
            throw AuthError::cancelled();
        if (!stored) {
            setSignedIn(false);
            throw AuthError::notSignedIn();
        }
        // Refused, and still the one stored: the sign-in has ended.
        if (stored == sent) {
            signOut();
            throw AuthError::expired();
        }
        sent = stored;

        QMap<QString, QString> fields;
        fields.insert(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        fields.insert(QStringLiteral("refresh_token"), *stored);
        std::optional<Tokens> tokens;
        try {
            tokens = co_await redeem(std::move(fields));
        } catch (const AuthError &error) {
            if (error.kind() != AuthError::Case::expired)
                throw;
        }
        if (!alive)
            throw AuthError::cancelled();
        // A sign-out or sign-in while the refresh was in flight wins: the answer belongs to a
        // sign-in that is gone, so neither its tokens nor its refusal may touch the one stored now.
        if (m_sessions != session)
            throw AuthError::notSignedIn();
        if (tokens) {
            if (tokens->refreshToken)
                m_keychain->set(*tokens->refreshToken, QStringLiteral("refresh_token"));
            keep(*tokens);
            co_return;
        }
    }
    // Each token tried was refused and replaced by another before it could be compared: the
    // sign-in stored now is someone else's to end.
    throw AuthError::expired();
}

QCoro::Task<Auth::Tokens> Auth::redeem(QMap<QString, QString> fields, bool withScope)
{
    const QPointer<Auth> alive(this);
    const bool isRefresh = fields.value(QStringLiteral("grant_type")) == QLatin1String("refresh_token");

    QNetworkRequest request{QUrl(tokenEndpoint())};
    request.setTransferTimeout(60'000);
    // The form carries a code or a refresh token: it goes to the token endpoint and nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));

    fields.insert(QStringLiteral("client_id"), m_config.clientId);
    if (withScope)
        fields.insert(QStringLiteral("scope"), m_config.scope());
    QStringList pairs;
    for (auto field = fields.cbegin(); field != fields.cend(); ++field)
        pairs.append(field.key() + QLatin1Char('=') + formEscape(field.value()));

    const HttpResponse response =
        co_await m_http->post(request, pairs.join(QLatin1Char('&')).toUtf8(), HttpBounds::smallDocument());
    if (!alive)
        throw AuthError::cancelled();
    const QJsonObject answer = QJsonDocument::fromJson(response.body).object();

    const QJsonValue accessToken = answer.value(QStringLiteral("access_token"));
    if (response.status == 200 && accessToken.isString()) {
        Tokens tokens;
        tokens.accessToken = accessToken.toString();
        const QJsonValue expiresIn = answer.value(QStringLiteral("expires_in"));
        const bool wholeSeconds = expiresIn.isDouble() && std::trunc(expiresIn.toDouble()) == expiresIn.toDouble();
        // Clamped while still a double: converting one such as 1e300 to an integer is undefined.
        const double lifetime = wholeSeconds
            ? std::clamp(expiresIn.toDouble(), shortestLifetimeSeconds, longestLifetimeSeconds)
            : defaultLifetimeSeconds;
        tokens.expiresAt = m_now().addSecs(static_cast<qint64>(lifetime));
        if (const QJsonValue refreshToken = answer.value(QStringLiteral("refresh_token")); refreshToken.isString())
            tokens.refreshToken = refreshToken.toString();
        if (const QJsonValue idToken = answer.value(QStringLiteral("id_token")); idToken.isString())
            tokens.username = claim(QStringLiteral("preferred_username"), idToken.toString());
        co_return tokens;
    }

    if (isRefresh && isRefreshRefusal(answer.value(QStringLiteral("error"))))
        throw AuthError::expired();
    // A platform that granted less than was asked (offline_access, from a sign-in that asked for
    // no consent) refuses a refresh that asks for all of it again. Without a scope, a refresh
    // asks for what was granted.
    if (isRefresh && withScope && answer.value(QStringLiteral("error")).toString() == QLatin1String("invalid_scope")) {
        fields.remove(QStringLiteral("scope"));
        co_return co_await redeem(std::move(fields), false);
    }
    if (const QJsonValue description = answer.value(QStringLiteral("error_description")); description.isString())
        throw AuthError::server(description.toString().split(QStringLiteral("\r\n")).first());
    throw AuthError::server(QStringLiteral("Sign-in failed"));
}

void Auth::keep(const Tokens &tokens)
{
    m_accessToken = tokens.accessToken;
    m_expiresAt = tokens.expiresAt;
    if (tokens.username) {
        setUsername(tokens.username);
        m_keychain->set(*tokens.username, QStringLiteral("username"));
    }
}

void Auth::signOut()
{
    ++m_sessions;
    m_accessToken.reset();
    m_expiresAt = QDateTime();
    setUsername(std::nullopt);
    m_keychain->remove(QStringLiteral("refresh_token"));
    m_keychain->remove(QStringLiteral("username"));
    setSignedIn(false);
}

void Auth::setSignedIn(bool signedIn)
{
    if (m_signedIn == signedIn)
        return;
    m_signedIn = signedIn;
    Q_EMIT signedInChanged();
}

void Auth::setPendingSignIns(int count)
{
    const bool was = signingIn();
    m_pendingSignIns = count;
    if (signingIn() != was)
        Q_EMIT signingInChanged();
}

void Auth::setUsername(const std::optional<QString> &username)
{
    if (m_username == username)
        return;
    m_username = username;
    Q_EMIT usernameChanged();
}

QString Auth::base64url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString Auth::codeChallenge(const QString &verifier)
{
    return base64url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QString Auth::formEscape(const QString &value)
{
    QString escaped;
    for (const char32_t codePoint : value.toUcs4()) {
        const QChar::Category category = QChar::category(codePoint);
        const bool passes = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other)
            || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other) || codePoint == U'-'
            || codePoint == U'.' || codePoint == U'_' || codePoint == U'~';
        const QString character = QString::fromUcs4(&codePoint, 1);
        if (passes) {
            escaped += character;
            continue;
        }
        for (const char byte : character.toUtf8())
            escaped += QStringLiteral("%%1").arg(static_cast<uchar>(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return escaped;
}

std::optional<QString> Auth::claim(const QString &name, const QString &idToken)
{
    const QStringList pieces = idToken.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    QString payload = pieces.at(1);
    payload.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    while (payload.size() % 4 != 0)
        payload += QLatin1Char('=');
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded);
    const QJsonValue value = document.object().value(name);
    if (!document.isObject() || !value.isString())
        return std::nullopt;
    return value.toString();
}

QMap<QString, QString> Auth::callbackParameters(const QUrl &callback)
{
    QMap<QString, QString> parameters;
    if (!callback.isValid())
        return parameters;
    const QString query = callback.query(QUrl::FullyEncoded);
    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding(pair.left(equals < 0 ? pair.size() : equals).toUtf8());
        QString encoded = equals < 0 ? QString() : pair.mid(equals + 1);
        // The identity platform writes spaces in its error texts as "+", as forms do. Only those
        // texts are read that way: "+" in a code or state is part of the value.
        if (name == QLatin1String("error") || name == QLatin1String("error_description"))
            encoded.replace(QLatin1Char('+'), QLatin1Char(' '));
        const QString value = QUrl::fromPercentEncoding(encoded.toUtf8());
        if (!parameters.contains(name))
            parameters.insert(name, value);
    }
    return parameters;
}
