#pragma once

#include "config/AppConfig.h"
#include "platform/Platform.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The sign-in holder and the one owner of the signed-in state: signed in while a refresh token
// is stored. Keeps the access token in memory only; the refresh token and the user name live in
// the Keychain. Confined to the main thread. The stored sign-in is read without blocking at
// construction; `ready()` completes once it has been.
//
//   signIn: browser -> callback (state, then code) -> redeem(authorization_code)
//           -> no refresh token? fails, nothing kept -> store it under the lock -> signed in
//   token:  cached and more than 120 s left? -> cached
//           else, under the user's refresh lock: read the stored token (none: signed out,
//           notSignedIn) -> redeem(refresh_token) -> store its successor
//           (invalid_grant: signed out, expired, but only while the token refused is still the
//           one stored; another process may have replaced it, and then that one is tried)
//
// Every step after a wait first checks that the object is still there.
class Auth final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Auth)

public:
    // Uses the platform's credential store, HTTP client, browser sign-in and clock.
    Auth(AppConfig config, QString authority, const Platform &platform, QObject *parent = nullptr);

    // Completes once the stored sign-in has been read.
    QCoro::Task<> ready();
    // Interactive sign-in in the user's browser. Throws AuthError or TransferError.
    QCoro::Task<> signIn();
    // Ends every sign-in still waiting for the browser: each throws AuthError::cancelled().
    void cancelSignIn();
    // A bearer token for the service. Throws AuthError or TransferError.
    QCoro::Task<QString> token();
    // Forgets the tokens in memory and the stored refresh token and user name.
    void signOut();

    [[nodiscard]] bool signedIn() const { return m_signedIn; }
    // Whether the stored sign-in has been read: until then `signedIn` is false.
    [[nodiscard]] bool loaded() const { return m_loaded; }
    // Whether a sign-in is under way: waiting for the browser's answer or redeeming it.
    [[nodiscard]] bool signingIn() const { return m_pendingSignIns > 0; }
    [[nodiscard]] std::optional<QString> username() const { return m_username; }

    [[nodiscard]] QString authorizeEndpoint() const;
    [[nodiscard]] QString tokenEndpoint() const;
    // The authorization request: the endpoint with its nine query parameters, in order.
    [[nodiscard]] QUrl authorizationRequest(const QString &challenge, const QString &state) const;

    // Helpers of the OAuth exchange, public for their tests.
    [[nodiscard]] static QString base64url(const QByteArray &bytes);
    [[nodiscard]] static QString codeChallenge(const QString &verifier);
    [[nodiscard]] static QString formEscape(const QString &value);
    [[nodiscard]] static std::optional<QString> claim(const QString &name, const QString &idToken);
    [[nodiscard]] static QMap<QString, QString> callbackParameters(const QUrl &callback);

Q_SIGNALS:
    void signedInChanged();
    void signingInChanged();
    void usernameChanged();
    // A token refresh has ended; calls that waited for it read its outcome.
    void refreshEnded();
    // The stored sign-in has been read.
    void loadedChanged();

private:
    // What the token endpoint granted, before any of it is kept.
    struct Tokens
    {
        QString accessToken;
        QDateTime expiresAt;
        std::optional<QString> refreshToken;
        std::optional<QString> username;
    };

    QCoro::Task<> load();
    QCoro::Task<> signInThroughBrowser();
    QCoro::Task<> renew();
    // Posts the form to the token endpoint, with the scope unless told otherwise. Throws
    // AuthError (expired when a refresh token is refused) or TransferError.
    QCoro::Task<Tokens> redeem(QMap<QString, QString> fields, bool withScope = true);
    // Keeps the access token and the user name of an answer.
    void keep(const Tokens &tokens);
    void setUsername(const std::optional<QString> &username);
    void setSignedIn(bool signedIn);
    void setPendingSignIns(int count);

    AppConfig m_config;
    QString m_authority;
    std::shared_ptr<Keychain> m_keychain;
    std::shared_ptr<RefreshLock> m_lock;
    std::shared_ptr<Http> m_http;
    std::shared_ptr<WebAuthSession> m_session;
    std::function<QDateTime()> m_now;
    std::optional<QString> m_accessToken;
    QDateTime m_expiresAt;
    std::optional<QString> m_username;
    bool m_signedIn = false;
    bool m_loaded = false;
    int m_pendingSignIns = 0;
    // Counts sign-ins and sign-outs, so a refresh answered after either is not kept.
    quint64 m_sessions = 0;
    bool m_refreshing = false;
    std::exception_ptr m_refreshFailure;
};
