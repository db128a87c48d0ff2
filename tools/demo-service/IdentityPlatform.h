#pragma once

#include "HttpMessage.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// The identity platform's half of the demo service: the authorization page with PKCE, the token
// endpoint with both grants and refresh-token rotation, and the bearer check of the monitoring
// endpoints. A spent refresh token presented again is taken as stolen: every token of its
// sign-in is revoked, as platforms that rotate tokens do. Codes and tokens live in memory for the life of the process.
class IdentityPlatform final
{
public:
    explicit IdentityPlatform(int tokenLifetimeSeconds);

    [[nodiscard]] Reply authorize(const Incoming &request);
    [[nodiscard]] Reply token(const Fields &form);
    // True for "Bearer <token>" with a token issued here that has not expired.
    [[nodiscard]] bool acceptsBearer(const std::optional<QByteArray> &authorization) const;

    void expireAccessTokens();
    void revokeRefreshTokens();

private:
    struct PendingCode final
    {
        QString clientId;
        QString redirectUri;
        QString challenge;
        QString scope;
        QDateTime expiresAt;
    };
    struct Grant final
    {
        QString clientId;
        QString scope;
        QString signIn; // the same for every token that rotation made from one sign-in
    };

    [[nodiscard]] Reply redeemCode(const Fields &form);
    [[nodiscard]] Reply redeemRefreshToken(const Fields &form);
    [[nodiscard]] Reply issueTokens(const Grant &grant);

    int m_tokenLifetimeSeconds;
    QHash<QString, PendingCode> m_codes;
    QHash<QString, Grant> m_refreshTokens;
    QHash<QString, QString> m_spentRefreshTokens; // token -> its sign-in
    QHash<QString, QDateTime> m_accessTokenExpiry;
};
