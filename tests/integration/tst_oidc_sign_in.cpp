// Sign-in, refresh, rotation, revocation and two processes at once, end to end against a standard
// OpenID Connect authorization server nobody here wrote (tests/oidc/): `quorvane sign-in` with a
// browser that goes through the platform's sign-in and consent pages, `quorvane status` against
// the status endpoint that accepts the platform's access tokens, the secret store of the private
// session.

#include "OidcProvider.h"
#include "TestBundle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <optional>
#include <utility>

namespace {

struct Run
{
    int exitCode = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120'000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// The secret-tool attributes of Quorvane's item `account` in the secret store.
QStringList item(const QString &account)
{
    return {QStringLiteral("service"), QStringLiteral("QuorvaneCloud"), QStringLiteral("account"), account};
}

std::optional<QString> stored(const QString &account)
{
    const Run lookup = run(QStringLiteral("secret-tool"), QStringList{QStringLiteral("lookup")} + item(account));
    if (lookup.exitCode != 0 || lookup.output.isEmpty())
        return std::nullopt;
    return lookup.output.trimmed();
}

void forget(const QString &account)
{
    run(QStringLiteral("secret-tool"), QStringList{QStringLiteral("clear")} + item(account));
}

// `quorvane sign-in` first prints the address it opens; the output after that line.
QString afterOpening(const QString &output)
{
    const qsizetype end = output.indexOf(QLatin1Char('\n'));
    return output.startsWith(QLatin1String("Opening in your browser: ")) && end >= 0 ? output.mid(end + 1) : output;
}

QJsonObject panel(const Run &status)
{
    return QJsonDocument::fromJson(status.output.toUtf8()).object();
}

} // namespace

class OidcSignInTest final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;

    QString bundleFor(const OidcProvider &provider)
    {
        return makeBundle(m_root.filePath(QStringLiteral("bundle")), provider.configJson());
    }

    static Run signIn(const QString &quorvane, const QString &account = OidcProvider::login)
    {
        return run(quorvane, {QStringLiteral("sign-in")}, OidcProvider::browserEnvironment(quorvane, account));
    }

    static Run status(const QString &quorvane)
    {
        return run(quorvane, {QStringLiteral("status"), QStringLiteral("--json")});
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_root.isValid()); }

    void init()
    {
        forget(QStringLiteral("refresh_token"));
        forget(QStringLiteral("username"));
    }

    // A sign-in holds only with a refresh token: the platform grants one where the organisation
    // allows Quorvane offline access. Without it, the sign-in fails and an earlier sign-in (made
    // while offline access was allowed, so still valid at the platform) stays as it was.
    void signIn_data()
    {
        QTest::addColumn<bool>("offlineAccess");
        QTest::addColumn<bool>("earlierSignIn");
        QTest::newRow("offline access allowed") << true << false;
        QTest::newRow("offline access allowed, over an earlier sign-in") << true << true;
        QTest::newRow("no offline access") << false << false;
        QTest::newRow("no offline access, an earlier sign-in stays") << false << true;
    }

    void signIn()
    {
        QFETCH(bool, offlineAccess);
        QFETCH(bool, earlierSignIn);
        OidcProvider provider({QStringLiteral("--offline-access")});
        const QString quorvane = bundleFor(provider);
        QVERIFY(!quorvane.isEmpty());
        if (earlierSignIn)
            QCOMPARE(signIn(quorvane, OidcProvider::otherLogin).exitCode, 0);
        QCOMPARE(provider.allowOfflineAccess(offlineAccess), 200);

        const Run result = signIn(quorvane, OidcProvider::login);
        const QString answer = afterOpening(result.output);

        if (offlineAccess) {
            QCOMPARE(answer, QStringLiteral("Signed in as %1\n").arg(OidcProvider::username));
            QCOMPARE(result.exitCode, 0);
            QVERIFY(stored(QStringLiteral("refresh_token")));
            QCOMPARE(stored(QStringLiteral("username")), std::optional(OidcProvider::username));
            return;
        }
        // One line, which names what IT has to allow.
        QCOMPARE(answer.count(QLatin1Char('\n')), 1);
        QVERIFY2(answer.contains(QLatin1String("offline access"), Qt::CaseInsensitive), qPrintable(answer));
        QVERIFY2(!answer.contains(QLatin1String("Signed in")), qPrintable(answer));
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(stored(QStringLiteral("username")),
                 earlierSignIn ? std::optional(OidcProvider::otherUsername) : std::nullopt);
        QCOMPARE(stored(QStringLiteral("refresh_token")).has_value(), earlierSignIn);
        if (earlierSignIn) {
            // Its refresh token may have been rotated since, but the platform still honours it.
            const Run after = status(quorvane);
            QVERIFY2(after.exitCode == 0, qPrintable(after.output));
            QCOMPARE(panel(after)[QStringLiteral("signedIn")], QJsonValue(true));
        }
    }

    // Each `status` starts without an access token and refreshes; the platform rotates the
    // refresh token every time, and the access token it gets is one the service accepts.
    void refreshRotatesTheRefreshToken()
    {
        OidcProvider provider(
            {QStringLiteral("--offline-access"), QStringLiteral("--access-token-seconds"), QStringLiteral("60")});
        const QString quorvane = bundleFor(provider);
        QCOMPARE(signIn(quorvane).exitCode, 0);

        QStringList tokens{stored(QStringLiteral("refresh_token")).value_or(QString())};
        for (int round = 0; round < 2; ++round) {
            const Run result = status(quorvane);
            QVERIFY2(result.exitCode == 0, qPrintable(result.output));
            QCOMPARE(panel(result)[QStringLiteral("signedIn")], QJsonValue(true));
            QCOMPARE(panel(result)[QStringLiteral("error")], QJsonValue(QJsonValue::Null));
            QCOMPARE(panel(result)[QStringLiteral("providers")].toArray().size(), 1);
            const std::optional<QString> token = stored(QStringLiteral("refresh_token"));
            QVERIFY(token);
            QVERIFY2(!tokens.contains(*token), "the refresh token was not rotated");
            tokens.append(*token);
        }
        QCOMPARE(stored(QStringLiteral("username")), std::optional(OidcProvider::username));
    }

    // Once the platform has revoked the grant, the next refresh is refused with invalid_grant and
    // the sign-in ends.
    void revokedGrantEndsTheSignIn()
    {
        OidcProvider provider({QStringLiteral("--offline-access")});
        const QString quorvane = bundleFor(provider);
        QCOMPARE(signIn(quorvane).exitCode, 0);
        const std::optional<QString> token = stored(QStringLiteral("refresh_token"));
        QVERIFY(token);

        QCOMPARE(provider.revoke(*token), 200);

        const Run result = status(quorvane);
        QCOMPARE(panel(result)[QStringLiteral("signedIn")], QJsonValue(false));
        QVERIFY(!stored(QStringLiteral("refresh_token")));
        QVERIFY(!stored(QStringLiteral("username")));
    }

    // A tray app and a status bar refresh with the one stored refresh token. The platform rotates
    // it and takes a spent one for theft (it revokes the whole grant); it answers slowly, so both
    // refreshes are under way together. Both processes stay signed in, and so does the user.
    void twoProcessesRefreshingAtOnceStaySignedIn()
    {
        OidcProvider provider(
            {QStringLiteral("--offline-access"), QStringLiteral("--token-delay-ms"), QStringLiteral("2000")});
        const QString quorvane = bundleFor(provider);
        QCOMPARE(signIn(quorvane).exitCode, 0);

        QProcess first;
        QProcess second;
        for (QProcess *process : {&first, &second}) {
            process->setProcessChannelMode(QProcess::MergedChannels);
            process->start(quorvane, {QStringLiteral("status"), QStringLiteral("--json")});
        }
        QList<Run> results;
        for (QProcess *process : {&first, &second}) {
            QVERIFY(process->waitForFinished(120'000));
            results.append({process->exitCode(), QString::fromUtf8(process->readAll())});
        }
        for (const Run &result : std::as_const(results)) {
            QVERIFY2(result.exitCode == 0, qPrintable(result.output));
            QCOMPARE(panel(result)[QStringLiteral("signedIn")], QJsonValue(true));
        }

        const Run after = status(quorvane);
        QVERIFY2(after.exitCode == 0, qPrintable(after.output));
        QCOMPARE(panel(after)[QStringLiteral("signedIn")], QJsonValue(true));
    }
};

QTEST_MAIN(OidcSignInTest)
#include "tst_oidc_sign_in.moc"
