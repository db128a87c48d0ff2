#pragma once

#include "platform/UserFacingError.h"

#include <QString>

// The error of sign-in and of the service client. `description()` is the one line the user sees.
class AuthError final : public UserFacingError
{
public:
    enum class Case { server, notSignedIn, cancelled, expired };

    [[nodiscard]] static AuthError server(const QString &message) { return AuthError(Case::server, message); }
    [[nodiscard]] static AuthError notSignedIn() { return AuthError(Case::notSignedIn); }
    [[nodiscard]] static AuthError cancelled() { return AuthError(Case::cancelled); }
    [[nodiscard]] static AuthError expired() { return AuthError(Case::expired); }

    [[nodiscard]] Case kind() const { return m_case; }
    [[nodiscard]] QString message() const { return m_message; }

    // Turns the identity platform's well-known refusals into plain instructions.
    [[nodiscard]] static QString friendly(const QString &message);

private:
    explicit AuthError(Case kind, QString message = {});
    [[nodiscard]] static QString describe(Case kind, const QString &message);

    Case m_case;
    QString m_message;
};
