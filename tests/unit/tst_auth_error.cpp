// Sign-in errors: the fixed descriptions and the plain instructions for well-known refusals.

#include "auth/AuthError.h"

#include <QtTest>

namespace {

// The expected texts are written out in full, so a change of wording in AuthError has to be
// repeated here. Of the three, this one takes precedence, then the personal account, then the
// policy.
const QString adminApproval = QStringLiteral(
    "Your organization requires an administrator to approve Quorvane first. Ask a Global Administrator to sign "
    "in once (in the app or the web portal). That approves it for everyone.");
const QString personalAccount =
    QStringLiteral("Please sign in with a work or school account. Personal Microsoft accounts aren't supported.");
const QString blockedByPolicy = QStringLiteral("Your organization's Conditional Access policy blocked this sign-in.");

} // namespace

// friendly() puts the same messages through the static AuthError::friendly() and through an error
// of kind server; fixedDescriptions() covers three kinds that are made without a message.
class AuthErrorTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void friendly_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        // The whole message is replaced, trace line included, not merely the part with the code.
        QTest::newRow("token endpoint description beginning with AADSTS65001")
            << QStringLiteral("AADSTS65001: The user or administrator has not consented to use the application.\r\n"
                              "Trace ID: 0000")
            << adminApproval;
        QTest::newRow("AADSTS90094 anywhere")
            << QStringLiteral("error: AADSTS90094 grant requires admin") << adminApproval;
        QTest::newRow("admin approval in capitals") << QStringLiteral("NEEDS ADMIN APPROVAL") << adminApproval;
        // The phrase looked for is "admin approval" in any letter case; "needs" isn't part of it,
        // as "Need" matches here too.
        QTest::newRow("admin approval in mixed case") << QStringLiteral("Need Admin Approval now") << adminApproval;
        QTest::newRow("admin approval inside a longer sentence")
            << QStringLiteral("This app needs admin approval. Ask your administrator.") << adminApproval;
        // Codes are matched with their case, unlike the phrase above.
        QTest::newRow("AADSTS65001 in lower case does not match")
            << QStringLiteral("aadsts65001: consent") << QStringLiteral("aadsts65001: consent");
        // Both words occur, but "needs" stands between them, so there is no phrase to find.
        QTest::newRow("admin and approval apart do not match")
            << QStringLiteral("admin needs approval") << QStringLiteral("admin needs approval");
        // The order of the checks decides, not the place in the text: 50020 comes first here and
        // approval still wins.
        QTest::newRow("administrator approval first when both codes appear")
            << QStringLiteral("AADSTS50020 then AADSTS65001") << adminApproval;
        QTest::newRow("AADSTS50020 is a personal account")
            << QStringLiteral("AADSTS50020: User account from identity provider does not exist in tenant.")
            << personalAccount;
        QTest::newRow("AADSTS50177 is a personal account") << QStringLiteral("AADSTS50177") << personalAccount;
        // The same precedence one step down: the policy code 53003 comes first, yet the personal
        // account is reported.
        QTest::newRow("personal account before policy when both appear")
            << QStringLiteral("AADSTS53003 and AADSTS50177") << personalAccount;
        QTest::newRow("AADSTS53003 is blocked by policy")
            << QStringLiteral("AADSTS53003: Access has been blocked by Conditional Access policies.")
            << blockedByPolicy;
        // The AADSTS prefix alone isn't enough; this code has no instruction of its own and is
        // shown as the service worded it.
        QTest::newRow("a code with another number passes unchanged")
            << QStringLiteral("AADSTS70008: The provided authorization code has expired.")
            << QStringLiteral("AADSTS70008: The provided authorization code has expired.");
        QTest::newRow("Sign-in failed passes unchanged")
            << QStringLiteral("Sign-in failed") << QStringLiteral("Sign-in failed");
        QTest::newRow("Invalid sign-in response passes unchanged")
            << QStringLiteral("Invalid sign-in response") << QStringLiteral("Invalid sign-in response");
        QTest::newRow("a service failure passes unchanged")
            << QStringLiteral("Server error (HTTP 503)") << QStringLiteral("Server error (HTTP 503)");
        QTest::newRow("empty stays empty") << QString() << QString();
    }

    void friendly()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(AuthError::friendly(message), shown);
        // An error built from the same message keeps it raw in message() and translates it in
        // description(), so the original text isn't lost.
        const AuthError error = AuthError::server(message);
        QCOMPARE(error.kind(), AuthError::Case::server);
        QCOMPARE(error.message(), message);
        QCOMPARE(error.description(), shown);
    }

    void fixedDescriptions_data()
    {
        // The kind travels as an int, so the enum needs no metatype declaration;
        // fixedDescriptions() casts it back.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("description");
        QTest::newRow("not signed in") << int(AuthError::Case::notSignedIn) << QStringLiteral("Not signed in");
        QTest::newRow("cancelled") << int(AuthError::Case::cancelled) << QStringLiteral("Sign-in was cancelled");
        QTest::newRow("expired") << int(AuthError::Case::expired)
                                 << QStringLiteral("Your sign-in has expired. Please sign in again.");
    }

    void fixedDescriptions()
    {
        QFETCH(int, which);
        QFETCH(QString, description);
        const auto kind = AuthError::Case(which);
        // Whatever is neither notSignedIn nor cancelled goes to expired(), so a row for a further
        // kind needs its own branch here; the comparison of kinds would fail without it.
        const AuthError error = kind == AuthError::Case::notSignedIn ? AuthError::notSignedIn()
            : kind == AuthError::Case::cancelled                     ? AuthError::cancelled()
                                                                     : AuthError::expired();
        QCOMPARE(error.kind(), kind);
        QCOMPARE(error.description(), description);
    }
};

QTEST_GUILESS_MAIN(AuthErrorTest)
#include "tst_auth_error.moc"
