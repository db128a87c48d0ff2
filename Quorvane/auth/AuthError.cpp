/*
 * Settles the user's text when the error is built. The server case passes its message through
 * friendly, which swaps recognised refusals for instructions and returns the rest unchanged; the
 * other cases have fixed sentences and ignore the message.
 */
#include "auth/AuthError.h"

#include <utility>

// The base is initialised before the members, so describe reads the message before it is moved
// away. message() thus keeps the server's own words even where the description replaced them.
AuthError::AuthError(Case kind, QString message)
    : UserFacingError(describe(kind, message))
    , m_case(kind)
    , m_message(std::move(message))
{}

QString AuthError::describe(Case kind, const QString &message)
{
    switch (kind) {
    case Case::server:
        return friendly(message);
    case Case::notSignedIn:
        return QStringLiteral("Not signed in");
    case Case::cancelled:
        return QStringLiteral("Sign-in was cancelled");
    case Case::expired:
        return QStringLiteral("Your sign-in has expired. Please sign in again.");
    }
    // Each Case returns above. A new one needs its own branch, as reaching this point is undefined
    // in release builds.
    Q_UNREACHABLE();
}

QString AuthError::friendly(const QString &message)
{
    // The codes match only as written, the phrase in any letter case: "Need Admin Approval"
    // matches too.
    if (message.contains(QLatin1String("AADSTS65001")) || message.contains(QLatin1String("AADSTS90094"))
        || message.toLower().contains(QLatin1String("admin approval")))
        return QStringLiteral("Your organization requires an administrator to approve Quorvane first. "
                              "Ask a Global Administrator to sign in once (in the app or the web portal). "
                              "That approves it for everyone.");
    if (message.contains(QLatin1String("AADSTS50020")) || message.contains(QLatin1String("AADSTS50177")))
        return QStringLiteral("Please sign in with a work or school account. "
                              "Personal Microsoft accounts aren't supported.");
    if (message.contains(QLatin1String("AADSTS53003")))
        return QStringLiteral("Your organization's Conditional Access policy blocked this sign-in.");
    return message;
}
