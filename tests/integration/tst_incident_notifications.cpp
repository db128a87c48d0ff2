/*
 * Drives a StatusStore against a demo status service and records what reaches a notification
 * daemon over D-Bus. A test sets the service's incidents, makes the store refresh, then compares
 * the notifications that arrived with the change between the two polls. The store compares each
 * poll with the incidents it already knows, so most tests set up a starting state first and
 * discard what that posted. Reading notifications moves a shared cursor, so the order of polls and
 * reads matters. Clicks go back through the daemon and end in a fake workspace that records the
 * addresses opened.
 */
#include "Await.h"
#include "BusOrder.h"
#include "DemoService.h"
#include "Documents.h"
#include "FakePlatform.h"
#include "RecordingNotificationServer.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "store/StatusStore.h"

#include <QJsonDocument>
#include <QTest>

using Documents::incident;

namespace {

// Must equal the summary of the store's test notification exactly, because posted() recognises its
// end mark by this text. The word "Example" keeps it apart from a real AWS incident, whose summary
// is "🔴 AWS — Major incident".
const QString sentinel = QStringLiteral("🔴 Example: AWS — Major incident");

} // namespace

// New and resolved incidents reach a notification daemon on the private session bus, as the
// desktop would show them; a click opens the incident's page only when it is a web address.
class IncidentNotificationsTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DemoService> m_demo;
    std::unique_ptr<FakePlatform> m_fake;
    std::unique_ptr<RecordingNotificationServer> m_daemon;
    std::unique_ptr<StatusStore> m_store;
    // How many of the daemon's recorded notifications earlier posted() calls have consumed, end
    // marks included. It is also the index of the first unread one.
    qsizetype m_seen = 0;

    // One poll that finds these active incidents.
    void poll(const QJsonArray &incidents)
    {
        QCOMPARE(m_demo->control(QStringLiteral("status"), Documents::status({}, incidents)), 200);
        await(m_store->refresh());
        // A poll must succeed to count, so a test that wants a failing one calls refresh() itself.
        QVERIFY(!m_store->error());
    }

    // The notifications posted since the last call, in order. A test notification posted last
    // marks the end: the daemon receives calls in the order they were sent.
    QList<RecordingNotificationServer::Recorded> posted()
    {
        m_store->sendTestNotification();
        // The size is compared first: it keeps last() off an empty list, and it stops the end mark
        // of an earlier call, still last in the list, from being taken for the new one.
        const bool arrived = QTest::qWaitFor(
            [&] { return m_daemon->received().size() > m_seen && m_daemon->received().last().summary == sentinel; });
        if (!arrived)
            return {};
        // With m_seen at 2 and five recorded, this takes three, drops the end mark and returns
        // two; m_seen then becomes 5.
        QList<RecordingNotificationServer::Recorded> recent = m_daemon->received().mid(m_seen);
        recent.removeLast();
        m_seen = m_daemon->received().size();
        return recent;
    }

    // Consumes the notifications just as posted() does, so a second call returns only what came in
    // between.
    QStringList summaries()
    {
        QStringList texts;
        for (const auto &notification : posted())
            texts.append(notification.summary);
        return texts;
    }

private Q_SLOTS:
    void init()
    {
        m_daemon = std::make_unique<RecordingNotificationServer>();
        QVERIFY(m_daemon->isRegistered());
        m_demo = std::make_unique<DemoService>();
        m_fake = std::make_unique<FakePlatform>();
        // Has to be in the bundle before configuration() is called below, so that the store talks
        // to the demo service.
        m_fake->bundle->writeResource(QStringLiteral("config.json"), m_demo->configJson());
        Platform platform = m_fake->platform();
        // Only the notifications are real and go over the bus. The workspace stays the fake one,
        // so a click records an address instead of opening a browser.
        platform.notifications = std::make_shared<FreedesktopNotifications>();
        m_store = std::make_unique<StatusStore>(m_fake->configuration(), platform);
        // Signing in already makes the first, silent fetch. Every poll() in a test is therefore a
        // later one, whose changes can be notified.
        await(m_store->signIn());
        m_seen = 0;
    }

    void cleanup()
    {
        // Torn down from the user to the used: the store goes before the platform, service and
        // daemon it works with.
        m_store.reset();
        m_fake.reset();
        m_demo.reset();
        m_daemon.reset();
    }

    void firstFetchIsSilent()
    {
        // init() has already signed in and used up the silent fetch; signing out makes the next
        // sign-in a first one again.
        m_store->signOut();
        // Critical, so that no floor could be what keeps them silent.
        const QString critical = QStringLiteral("critical");
        QCOMPARE(m_demo->control(
                     QStringLiteral("status"),
                     Documents::status({},
                                       {incident("AWS", "1", "a", critical), incident("Azure", "2", "b", critical),
                                        incident("GCP", "3", "c", critical)})),
                 200);
        await(m_store->signIn());
        QVERIFY(posted().isEmpty());
        // Silent does not mean ignored: the three are remembered, so a later poll won't take them
        // for new.
        QCOMPARE(m_store->known()->size(), 3);
    }

    void newIncidentAtTheFloor_data()
    {
        QTest::addColumn<Severity>("floor");
        QTest::addColumn<std::optional<QString>>("severity");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("thread");
        QTest::newRow("major at a major floor")
            << Severity::major << std::optional<QString>(QStringLiteral("major"))
            << QStringLiteral("🔴 AWS — Major incident") << QStringLiteral("incidents");
        // The capital C is deliberate input: severities are matched whatever their case. Critical
        // is also the one severity here with its own symbol and thread.
        QTest::newRow("critical at a critical floor")
            << Severity::critical << std::optional<QString>(QStringLiteral("Critical"))
            << QStringLiteral("🚨 AWS — Critical incident") << QStringLiteral("critical");
        QTest::newRow("no severity counts as minor")
            << Severity::minor << std::optional<QString>() << QStringLiteral("🔴 AWS — Minor incident")
            << QStringLiteral("incidents");
        QTest::newRow("info at an info floor")
            << Severity::info << std::optional<QString>(QStringLiteral("info"))
            << QStringLiteral("🔴 AWS — Info incident") << QStringLiteral("incidents");
    }

    void newIncidentAtTheFloor()
    {
        QFETCH(Severity, floor);
        QFETCH(std::optional<QString>, severity);
        m_store->setNotifyFloor(floor);
        poll({});
        poll({incident("AWS", "7", "EC2 launches failing", severity, QStringLiteral("https://status.example/aws/7"))});

        const auto notifications = posted();
        QCOMPARE(notifications.size(), 1);
        const auto &shown = notifications.first();
        QTEST(shown.summary, "summary");
        QCOMPARE(shown.body, QStringLiteral("EC2 launches failing"));
        QCOMPARE(shown.appName, QStringLiteral("Quorvane"));
        // In the desktop notification protocol "default" is the action invoked by clicking the
        // notification itself.
        QVERIFY(shown.actions.contains(QStringLiteral("default")));
        QTEST(shown.hints.value(QStringLiteral("x-quorvane-thread")).toString(), "thread");
        QCOMPARE(shown.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("app.quorvane.Quorvane"));
        QVERIFY(shown.hints.contains(QStringLiteral("sound-name")));
        // fromString() gives a null UUID for missing or malformed text, so this checks both that
        // the hint is there and that it is well formed.
        QCOMPARE(QUuid::fromString(shown.hints.value(QStringLiteral("x-quorvane-identifier")).toString()).isNull(),
                 false);
    }

    void belowTheFloorIsNeverNotified()
    {
        poll({});
        poll({incident("AWS", "1", "minor thing", QStringLiteral("minor"))});
        QVERIFY(posted().isEmpty());
        // Left out of the notifications but still known, under a key made of provider and id.
        QVERIFY(m_store->known()->keys().contains(QStringLiteral("AWS|1")));

        // Now the floor is lowered and the severity raised, yet nothing is posted: only an
        // incident's first appearance counts as new, and this one is already known.
        m_store->setNotifyFloor(Severity::info);
        poll({incident("AWS", "1", "minor thing", QStringLiteral("critical"))});
        QVERIFY(posted().isEmpty());
    }

    void resolutions_data()
    {
        QTest::addColumn<bool>("notifyResolved");
        QTest::addColumn<QString>("severity");
        QTest::addColumn<QStringList>("summaries");
        QTest::newRow("wanted, at the floor")
            << true << QStringLiteral("major") << QStringList{QStringLiteral("✅ AWS — Resolved")};
        QTest::newRow("not wanted") << false << QStringLiteral("major") << QStringList{};
        QTest::newRow("below the floor") << true << QStringLiteral("minor") << QStringList{};
    }

    void resolutions()
    {
        QFETCH(bool, notifyResolved);
        QFETCH(QString, severity);
        m_store->setNotifyResolved(notifyResolved);
        poll({incident("AWS", "1", "S3 errors", severity)});
        // Discards the notification of the incident appearing, so that summaries() sees the
        // resolution alone.
        posted();
        poll({});
        QTEST(summaries(), "summaries");
        // The incident is forgotten in every row, whether or not its resolution was notified.
        QVERIFY(m_store->known()->isEmpty());
    }

    void resolutionCarriesTheEarlierIncident()
    {
        poll({incident("AWS", "1", "S3 errors", QStringLiteral("major"),
                       QStringLiteral("https://status.example/aws/1"))});
        posted();
        // The answer no longer holds the incident, so the body checked below can only come from
        // what the store kept of it.
        poll({});
        const auto notifications = posted();
        QCOMPARE(notifications.size(), 1);
        QCOMPARE(notifications.first().body, QStringLiteral("S3 errors"));
        QCOMPARE(notifications.first().hints.value(QStringLiteral("x-quorvane-thread")).toString(),
                 QStringLiteral("incidents"));
    }

    void sameKeyIsOneIncident()
    {
        poll({});
        poll({incident("AWS", "1", "first", QStringLiteral("major")),
              incident("AWS", "1", "second", QStringLiteral("critical"))});
        const auto notifications = posted();
        QCOMPARE(notifications.size(), 1);
        // Of two entries with the same key the first in the document wins, even though the second
        // is more severe.
        QCOMPARE(notifications.first().body, QStringLiteral("first"));

        // A changed title under the same key is neither new nor resolved.
        poll({incident("AWS", "1", "renamed", QStringLiteral("critical"))});
        QVERIFY(posted().isEmpty());
    }

    void failedPollsLeaveKnownIncidents()
    {
        poll({incident("AWS", "1", "a", QStringLiteral("major"))});
        posted();
        QCOMPARE(m_demo->control(QStringLiteral("fault"),
                                 QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/v1/status")},
                                             {QStringLiteral("status"), 503},
                                             {QStringLiteral("times"), 1}}),
                 200);
        // Had this failed poll emptied the known incidents, the next one would find nothing to
        // resolve and the single "Resolved" below would be missing.
        await(m_store->refresh());
        poll({});
        QCOMPARE(summaries(), QStringList{QStringLiteral("✅ AWS — Resolved")});
    }

    void clickOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https page") << QStringLiteral("https://status.example/aws/1") << true;
        QTest::newRow("javascript address") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false;
    }

    void clickOpensOnlyWebAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        poll({});
        poll({incident("AWS", "1", "a", QStringLiteral("major"), url)});
        const auto notifications = posted();
        QCOMPARE(notifications.size(), 1);
        m_daemon->click(notifications.first().id);
        if (opens) {
            // The click comes back over the bus, so the address shows up only after some turns of
            // the event loop.
            QTRY_COMPARE(m_fake->workspace->opened, QList<QUrl>{QUrl(url)});
        } else {
            // An empty list proves nothing while the click is still on its way, so the bus and the
            // event queue are worked through before comparing.
            QVERIFY(heardAllFrom(QStringLiteral("org.freedesktop.Notifications")));
            QCoreApplication::processEvents();
            QCOMPARE(m_fake->workspace->opened, QList<QUrl>());
        }
    }

    void aFloodIsSummed_data()
    {
        QTest::addColumn<int>("appearing");
        QTest::addColumn<int>("resolving");
        QTest::addColumn<QStringList>("titles");
        const QString major = QStringLiteral("🔴 P — Major incident");
        const QString critical = QStringLiteral("🚨 Q — Critical incident");
        // Up to five changes get a notification each. Beyond that four are shown, new before
        // resolved and critical first, and a fifth sums up the rest.
        QTest::newRow("five changes are shown one by one")
            << 4 << 1 << QStringList{major, major, major, major, QStringLiteral("✅ P — Resolved")};
        // The test adds one critical incident to the 20000, so 20001 changes less the four shown
        // leave 19997.
        QTest::newRow("twenty thousand new: the critical first, then one summary")
            << 20000 << 0 << QStringList{critical, major, major, major, QStringLiteral("19997 more incident changes")};
        // Three new and six resolved make nine changes; four are shown and five summed.
        QTest::newRow("new and resolved together")
            << 3 << 6
            << QStringList{critical, major, major, QStringLiteral("✅ P — Resolved"),
                           QStringLiteral("5 more incident changes")};
    }

    void aFloodIsSummed()
    {
        QFETCH(int, appearing);
        QFETCH(int, resolving);
        QJsonArray before;
        // The "old" ids never match the plain numbers used below, so all of these resolve in the
        // second poll.
        for (int i = 0; i < resolving; ++i)
            before.append(incident("P", QStringLiteral("old%1").arg(i), "t", QStringLiteral("major")));
        poll(before);
        posted();
        QJsonArray after;
        for (int i = 0; i < appearing; ++i)
            after.append(incident("P", QString::number(i), "t", QStringLiteral("major")));
        // The critical incident goes last in the document, so it can lead the notifications only
        // if the store orders them by severity. The three-incident row swaps its first entry
        // instead, which keeps the count at three.
        if (appearing > 4)
            after.append(incident("Q", "late", "t", QStringLiteral("critical")));
        else if (appearing == 3)
            after.replace(0, incident("Q", "0", "t", QStringLiteral("critical")));
        poll(after);
        QTEST(summaries(), "titles");
    }

    void exampleNotificationKeepsItsAddressEncoded()
    {
        // Uses the fake notifications instead of the bus, so the address attached to the
        // notification can be read directly. The %20 must come through neither decoded to a space
        // nor encoded again to %2520.
        FakePlatform fake;
        fake.bundle->writeResource(
            QStringLiteral("config.json"),
            QByteArray("{\"clientId\":\"c\",\"apiScope\":\"s\",\"baseURL\":\"https://status.example/team%20a\"}"));
        StatusStore store(fake.configuration(), fake.platform());
        store.sendTestNotification();
        const QString portal = QStringLiteral("https://status.example/team%20a/api/portal");
        QCOMPARE(fake.notifications->posted.last().userInfo.value(QStringLiteral("url")), portal);
        Q_EMIT fake.notifications->clicked(fake.notifications->posted.last().userInfo);
        QTRY_COMPARE(fake.workspace->opened, QList<QUrl>{QUrl(portal)});
    }

    void exampleNotificationLinksThePortal()
    {
        // Counts by itself instead of calling posted(), which would strip the very notification
        // under test as its end mark.
        const auto before = m_daemon->received().size();
        m_store->sendTestNotification();
        QTRY_COMPARE(m_daemon->received().size(), before + 1);
        const auto example = m_daemon->received().last();
        QCOMPARE(example.summary, sentinel);
        QCOMPARE(example.body, QStringLiteral("This is what an outage notification looks like."));
        m_daemon->click(example.id);
        QTRY_COMPARE(m_fake->workspace->opened, QList<QUrl>{QUrl(m_demo->baseURL() + QStringLiteral("/api/portal"))});
    }
};

QTEST_GUILESS_MAIN(IncidentNotificationsTest)
#include "tst_incident_notifications.moc"
