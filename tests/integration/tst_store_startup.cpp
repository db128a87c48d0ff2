/*
 * Builds the store in this process on top of fakes and checks the state it has after construction
 * and after its first refresh. Each test fills the fake bundle, keychain, preferences or login
 * item before it creates the store, because most checks follow construction directly. The start-up
 * refresh is only queued by then and needs the event loop, so a test that cares about its outcome
 * has to run events or wait. No server is involved: the configured address is a closed loopback
 * port, and a refresh that does run ends as a failure.
 */
#include "Await.h"
#include "FakePlatform.h"
#include "store/StatusStore.h"

#include <QSignalSpy>
#include <QTest>

// Start-up of the store: configuration, preferences and the stored sign-in.
class StoreStartupTest final : public QObject
{
    Q_OBJECT

private:
    // All three keys have to be present as strings; the rows of unusableConfiguration show what
    // happens otherwise. The loopback address keeps the start-up refresh on this machine and makes
    // it fail.
    const QByteArray validConfig = "{\"clientId\":\"c\",\"apiScope\":\"s\",\"baseURL\":\"http://127.0.0.1:9\"}";

private Q_SLOTS:
    // An empty optional means that no file is written at all. A missing file, broken JSON, a
    // missing key and a key of the wrong type all have to end in the same state and message.
    void unusableConfiguration_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("config");
        QTest::newRow("no config.json in the bundle") << std::optional<QByteArray>();
        QTest::newRow("config.json lacks apiScope")
            << std::optional<QByteArray>("{\"clientId\":\"c\",\"baseURL\":\"http://127.0.0.1:9\"}");
        QTest::newRow("config.json is not JSON") << std::optional<QByteArray>("clientId=c");
        QTest::newRow("clientId is a number")
            << std::optional<QByteArray>("{\"clientId\":1,\"apiScope\":\"s\",\"baseURL\":\"http://127.0.0.1:9\"}");
    }

    void unusableConfiguration()
    {
        QFETCH(std::optional<QByteArray>, config);
        FakePlatform fake;
        if (config)
            fake.bundle->writeResource(QStringLiteral("config.json"), *config);
        // With a token in place, only the unusable configuration can be what keeps the store
        // signed out and idle.
        fake.keychain->set(QStringLiteral("stored"), QStringLiteral("refresh_token"));

        StatusStore store(fake.configuration(), fake.platform());
        // Early enough to see the start-up refresh, which is queued by the constructor and runs in
        // the processEvents call below. A count of 0 therefore means that no refresh began.
        QSignalSpy busy(&store, &StatusStore::busyChanged);
        QCoreApplication::processEvents(); // runs the start-up refresh the store has queued

        QVERIFY(!store.configured());
        // There is nothing to sign in to without a configuration, so auth() is null, while the
        // updater does not depend on config.json and must exist.
        QVERIFY(!store.auth());
        QVERIFY(store.updater());
        QVERIFY(!store.signedIn());
        QCOMPARE(store.error(), QStringLiteral("App is missing config.json. Reinstall Quorvane."));
        QCOMPARE(store.menuBarSymbol(), QStringLiteral("icloud.slash"));
        QCOMPARE(busy.count(), 0);
        // No next refresh may be scheduled either: polling cannot repair a bundle that lacks its
        // configuration.
        QVERIFY(!store.armedDelayMs());
    }

    void storedSignIn()
    {
        FakePlatform fake;
        fake.bundle->writeResource(QStringLiteral("config.json"), validConfig);
        fake.keychain->set(QStringLiteral("stored"), QStringLiteral("refresh_token"));
        fake.keychain->set(QStringLiteral("dana@contoso.example"), QStringLiteral("username"));

        StatusStore store(fake.configuration(), fake.platform());

        QVERIFY(store.configured());
        QVERIFY(store.signedIn());
        // Has to be checked before events run, while the queued refresh has not yet had a chance
        // to fail.
        QVERIFY(!store.error());
        QCOMPARE(store.auth()->username(), QStringLiteral("dana@contoso.example"));
        // Permission for notifications is asked for during construction, once, and not only when
        // the first notification is due.
        QCOMPARE(fake.notifications->authorizationRequests, 1);
        QTRY_VERIFY(!store.busy()); // the start-up refresh fails against the closed port and ends
    }

    // The commands that poll on their own print what the store holds once this completes: with a
    // stored sign-in, that is the outcome of the start-up refresh, not the state before it.
    void startedUp_data()
    {
        // The third row shows that a stored token alone starts nothing. The refreshes column
        // serves twice, as the number of refreshed signals and as the number of failures, since
        // every refresh here fails.
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("storedSignIn");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("stored sign-in: after the start-up refresh") << true << true << 1;
        QTest::newRow("no stored sign-in: no refresh to wait for") << true << false << 0;
        QTest::newRow("no configuration: no refresh to wait for") << false << true << 0;
    }

    void startedUp()
    {
        QFETCH(bool, configured);
        QFETCH(bool, storedSignIn);
        QFETCH(int, refreshes);
        FakePlatform fake;
        if (configured)
            fake.bundle->writeResource(QStringLiteral("config.json"), validConfig);
        if (storedSignIn)
            fake.keychain->set(QStringLiteral("stored"), QStringLiteral("refresh_token"));
        StatusStore store(fake.configuration(), fake.platform());
        // Connected before the wait, or the signal of the start-up refresh would be missed.
        QSignalSpy refreshed(&store, &StatusStore::refreshed);

        // Must complete in all three rows. Where no refresh is due, it may not wait for one.
        await(store.startedUp());

        QCOMPARE(refreshed.count(), refreshes);
        QVERIFY(!store.busy());
        // The start-up refresh failed against the closed port, and the store says so.
        QCOMPARE(store.failures(), qint64(refreshes));
    }

    // The counterpart of unusableConfiguration: with a valid configuration auth() exists even when
    // nobody is signed in, and just its username is empty.
    void noStoredSignIn()
    {
        FakePlatform fake;
        fake.bundle->writeResource(QStringLiteral("config.json"), validConfig);
        StatusStore store(fake.configuration(), fake.platform());
        QVERIFY(store.configured());
        QVERIFY(!store.signedIn());
        QVERIFY(!store.auth()->username());
    }

    // An invalid QVariant means that the key is not stored. Floors count up from info at 0 through
    // minor at 1 to critical at 3; whatever is unusable falls back to major, and an unusable
    // resolved flag to true.
    void preferencesAtStartUp_data()
    {
        QTest::addColumn<QVariant>("floor");
        QTest::addColumn<QVariant>("resolved");
        QTest::addColumn<Severity>("expectedFloor");
        QTest::addColumn<bool>("expectedResolved");
        QTest::newRow("nothing stored") << QVariant() << QVariant() << Severity::major << true;
        QTest::newRow("floor 7 is out of range") << QVariant(7) << QVariant(false) << Severity::major << false;
        QTest::newRow("floor -1 is out of range") << QVariant(-1) << QVariant(true) << Severity::major << true;
        // Converted to a number the text would mean minor. Expecting major shows that the stored
        // type counts and text is not converted.
        QTest::newRow("floor stored as text") << QVariant(QStringLiteral("1")) << QVariant() << Severity::major << true;
        QTest::newRow("floor 3 is critical") << QVariant(3) << QVariant() << Severity::critical << true;
        QTest::newRow("floor 0 is info") << QVariant(0) << QVariant() << Severity::info << true;
        // Each preference is judged alone: the floor 1 is accepted as minor although the flag
        // beside it is rejected. The text "false" must not switch the flag off.
        QTest::newRow("resolved stored as text")
            << QVariant(1) << QVariant(QStringLiteral("false")) << Severity::minor << true;
    }

    void preferencesAtStartUp()
    {
        QFETCH(QVariant, floor);
        QFETCH(QVariant, resolved);
        FakePlatform fake;
        // Skipping the write leaves the key absent, which is not the same as storing an invalid
        // value.
        if (floor.isValid())
            fake.preferences->setValue(QStringLiteral("notifyFloor"), floor);
        if (resolved.isValid())
            fake.preferences->setValue(QStringLiteral("notifyResolved"), resolved);

        StatusStore store(fake.configuration(), fake.platform());

        // QTEST compares with the named column of the current row. The last check below expects a
        // rejected value such as 7 to remain in the preferences, not to be replaced by the
        // default.
        QTEST(store.notifyFloor(), "expectedFloor");
        QTEST(store.notifyResolved(), "expectedResolved");
        // Reading does not write back.
        QCOMPARE(fake.preferences->value(QStringLiteral("notifyFloor")), floor);
    }

    void preferencesAreWrittenAtOnce()
    {
        FakePlatform fake;
        StatusStore store(fake.configuration(), fake.platform());
        QSignalSpy floorChanged(&store, &StatusStore::notifyFloorChanged);

        // The floor starts at major, as nothing is stored, so setting minor is a real change and
        // has to signal once.
        store.setNotifyFloor(Severity::minor);
        store.setNotifyResolved(false);

        QCOMPARE(floorChanged.count(), 1);
        // No events run between the setters and these checks, so the values must be written within
        // the calls. The floor is stored as its number, 1 for minor.
        QCOMPARE(fake.preferences->value(QStringLiteral("notifyFloor")), QVariant(1));
        QCOMPARE(fake.preferences->value(QStringLiteral("notifyResolved")), QVariant(false));
    }

    void launchAtLoginFollowsTheLoginItem()
    {
        FakePlatform fake;
        // Set on the login item and not in the preferences, so the item itself has to be the
        // source of launchAtLogin.
        fake.loginItem->m_enabled = true;
        StatusStore store(fake.configuration(), fake.platform());
        QVERIFY(store.launchAtLogin());
    }
};

// A QCoreApplication is enough for the queued refresh and the waits, and no display is needed.
QTEST_GUILESS_MAIN(StoreStartupTest)
#include "tst_store_startup.moc"
