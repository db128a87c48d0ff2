#include "Await.h"
#include "DemoService.h"
#include "FakePlatform.h"
#include "platform/linux/AutostartLoginItem.h"
#include "store/StatusStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// Sign-in outcomes that need no service, opening addresses, and launch at login on a real
// autostart directory.
class AccountActionsTest final : public QObject
{
    Q_OBJECT

private:
    // On Linux this follows XDG_CONFIG_HOME, or ~/.config when that is unset. It has to name the
    // folder AutostartLoginItem writes to, or the directory listings below would look in the wrong
    // place.
    static QString autostartDirectory()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    }

private Q_SLOTS:
    void safeURL_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https with a host") << QStringLiteral("https://status.example/incident/1") << true;
        QTest::newRow("http in capitals") << QStringLiteral("HTTP://status.example") << true;
        QTest::newRow("mailto without a host") << QStringLiteral("mailto:support@quorvane.example") << true;
        QTest::newRow("https with an empty host") << QStringLiteral("https:///path") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://files.example/a") << false;
        QTest::newRow("no scheme") << QStringLiteral("status.example/page") << false;
        QTest::newRow("does not parse") << QStringLiteral("http://exa mple.com") << false;
        QTest::newRow("empty") << QString(QLatin1String("")) << false;
    }

    void safeURL()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const std::optional<QUrl> url = StatusStore::safeURL(text);
        QCOMPARE(url.has_value(), accepted);
        if (url)
            QCOMPARE(url->toString(), QUrl(text).toString());
        // No address at all can't be written as a row, since the column holds a QString, so it is
        // checked here beside every row.
        QVERIFY(!StatusStore::safeURL(std::nullopt));
    }

    void openPassesOnlySafeAddresses()
    {
        FakePlatform fake;
        StatusStore store(fake.configuration(), fake.platform());
        store.open(QStringLiteral("javascript:alert(1)"));
        store.open(QString());
        store.open(QStringLiteral("file:///tmp"));
        store.open(QStringLiteral("https://status.example/x"));
        // Comparing the whole list proves two things at once: the three addresses before it were
        // dropped, and the https one was opened exactly once.
        QCOMPARE(fake.workspace->opened, QList<QUrl>{QUrl(QStringLiteral("https://status.example/x"))});
    }

    // The fake bundle holds no config.json, so signIn stops with the reinstall message before the
    // browser is asked for anything.
    void signInWithoutConfigurationDoesNothing()
    {
        FakePlatform fake;
        StatusStore store(fake.configuration(), fake.platform());
        await(store.signIn());
        QCOMPARE(store.error(), QStringLiteral("App is missing config.json. Reinstall Quorvane."));
        QVERIFY(!store.signedIn());
        QVERIFY(fake.browser->lastRequest.isEmpty());
    }

    void cancelledSignInShowsNoError()
    {
        FakePlatform fake;
        fake.bundle->writeResource(QStringLiteral("config.json"),
                                   "{\"clientId\":\"c\",\"apiScope\":\"s\",\"baseURL\":\"http://127.0.0.1:9\","
                                   "\"authority\":\"http://127.0.0.1:9\"}");
        fake.browser->cancel = true;
        StatusStore store(fake.configuration(), fake.platform());
        // Puts an unrelated error in the store first. Without it, the check after the sign-in
        // couldn't tell an error that was cleared from one that was never set.
        fake.loginItem->failure = QStringLiteral("Permission denied");
        store.setLaunchAtLogin(true);
        QCOMPARE(store.error(), QStringLiteral("Launch at login: Permission denied"));

        await(store.signIn());

        QVERIFY(!store.error());
        QVERIFY(!store.signedIn());
        // Shows that the sign-in did reach the browser, so it ended by the cancel and not by an
        // earlier exit.
        QVERIFY(fake.browser->lastRequest.toString().startsWith(
            QLatin1String("http://127.0.0.1:9/organizations/oauth2/v2.0/authorize?")));
    }

    void failedSignInShowsItsDescription()
    {
        DemoService demo;
        FakePlatform fake;
        fake.bundle->writeResource(QStringLiteral("config.json"), demo.configJson());
        QCOMPARE(demo.control(QStringLiteral("fault"),
                              QJsonObject{{QStringLiteral("path"), QStringLiteral("/organizations/oauth2/v2.0/token")},
                                          {QStringLiteral("status"), 400},
                                          {QStringLiteral("json"),
                                           QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                                                       {QStringLiteral("error_description"),
                                                        QStringLiteral("AADSTS50020: User account from a personal "
                                                                       "provider.\r\nTrace ID: 1")}}}}),
                 200);
        StatusStore store(fake.configuration(), fake.platform());
        await(store.signIn());
        QVERIFY(!store.signedIn());
        // The code AADSTS50020 selects this wording, and nothing of the platform's own text, its
        // trace line included, is shown.
        QCOMPARE(store.error(),
                 QStringLiteral(
                     "Please sign in with a work or school account. Personal Microsoft accounts aren't supported."));
        // A failed sign-in must not be followed by a request for the status.
        QVERIFY(demo.requestPaths().filter(QStringLiteral("/api/")).isEmpty());
    }

    void launchAtLoginFollowsTheAutostartEntry()
    {
        FakePlatform fake;
        fake.bundle->writeResource(QStringLiteral("config.json"),
                                   "{\"clientId\":\"c\",\"apiScope\":\"s\",\"baseURL\":\"http://127.0.0.1:9\"}");
        Platform platform = fake.platform();
        // Only this copy of the platform gets the real login item; the fake's other parts stay in
        // use.
        platform.loginItem = std::make_shared<AutostartLoginItem>();
        StatusStore store(fake.configuration(), platform);
        QSignalSpy changed(&store, &StatusStore::launchAtLoginChanged);
        QVERIFY(!store.launchAtLogin());

        store.setLaunchAtLogin(true);
        QVERIFY(store.launchAtLogin());
        QCOMPARE(QDir(autostartDirectory()).entryList(QDir::Files),
                 QStringList{QStringLiteral("app.quorvane.Quorvane.desktop")});

        store.setLaunchAtLogin(false);
        QVERIFY(!store.launchAtLogin());
        QVERIFY(QDir(autostartDirectory()).entryList(QDir::Files).isEmpty());
        // One signal for switching on and one for switching off.
        QCOMPARE(changed.count(), 2);
        QVERIFY(!store.error());
    }

    void launchAtLoginFailureIsShown()
    {
        // A directory at this path would keep the file below from being created, and an earlier
        // test may have left one.
        QDir(autostartDirectory()).removeRecursively();
        QFile blocker(autostartDirectory());
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the directory should be
        blocker.close();

        FakePlatform fake;
        Platform platform = fake.platform();
        platform.loginItem = std::make_shared<AutostartLoginItem>();
        StatusStore store(fake.configuration(), platform);
        store.setLaunchAtLogin(true);

        QVERIFY(store.error());
        QVERIFY(store.error()->startsWith(QLatin1String("Launch at login: ")));
        // Longer than the bare prefix, so the login item's own reason must follow it.
        QVERIFY(store.error()->size() > int(qstrlen("Launch at login: ")));
        QVERIFY(!store.launchAtLogin());
        // The path must be free again, or later users of the autostart folder would fail too.
        QVERIFY(QFile::remove(autostartDirectory()));
    }

    // A registration waiting for approval is neither on nor failed: the switch reads off, yet no
    // error is shown.
    void registrationHeldForApprovalStaysOff()
    {
        FakePlatform fake;
        fake.bundle->writeResource(QStringLiteral("config.json"),
                                   "{\"clientId\":\"c\",\"apiScope\":\"s\",\"baseURL\":\"http://127.0.0.1:9\"}");
        fake.loginItem->holdForApproval = true;
        StatusStore store(fake.configuration(), fake.platform());
        store.setLaunchAtLogin(true);
        QVERIFY(!store.launchAtLogin());
        QVERIFY(!store.error());
    }
};

QTEST_GUILESS_MAIN(AccountActionsTest)
#include "tst_account_actions.moc"
