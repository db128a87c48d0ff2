// FreedesktopNotifications against a recording notification daemon on the private session bus.

#include "BusOrder.h"
#include "RecordingNotificationServer.h"
#include "platform/linux/FreedesktopNotifications.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Runs FreedesktopNotifications against an in-process daemon that records what it receives and can
// send clicks and closings back over the session bus. A typical test posts, waits for the daemon's
// notified signal, reads the last recorded entry for content or id, then has the daemon signal
// that id and checks which user information comes out of NotificationCenter::clicked. The daemon
// and one client are shared by the tests, and Qt Test runs the slots in the order they are
// declared, so capabilities changed in one test last until something sets them back. Tests that
// depend on capabilities, on a restart or on an empty memory build a client of their own.
class NotificationsTest final : public QObject
{
    Q_OBJECT

    // Posts and waits until the daemon has it; the id it gave is received().last().id.
    void post(const QString &title, const QVariantMap &userInfo)
    {
        // The spy has to exist before the post: wait() looks for a signal that comes after it
        // starts, and its event loop is also what lets the daemon in this process receive the
        // call.
        QSignalSpy notified(m_server.get(), &RecordingNotificationServer::notified);
        m_notifications->post({QStringLiteral("E7C4A0B2-5D1F-4C3A-9B8E-2F6D1A0C9E47"), title, QStringLiteral("body"),
                               QStringLiteral("incidents"), userInfo});
        QVERIFY(notified.wait());
    }

    // Declared before the client, so it is destroyed after it. One test replaces the object, so
    // pointers and spies taken from it do not outlast that.
    std::unique_ptr<RecordingNotificationServer> m_server;
    std::unique_ptr<FreedesktopNotifications> m_notifications;

private Q_SLOTS:
    void initTestCase()
    {
        // The daemon is registered before the client is built, so nothing the client asks of the
        // bus comes too early.
        m_server = std::make_unique<RecordingNotificationServer>();
        QVERIFY(m_server->isRegistered());
        m_notifications = std::make_unique<FreedesktopNotifications>(QDBusConnection::sessionBus());
    }

    void postSendsTheContent_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("thread");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("incident") << QStringLiteral("🔴 AWS — Major incident")
                                  << QStringLiteral("Elevated error rates in eu-west-1") << QStringLiteral("incidents")
                                  << QStringLiteral("0F8E7A6B-1C2D-4E3F-9A8B-7C6D5E4F3A2B");
        // This daemon is not announced as reading markup, so the tags and the ampersand have to
        // arrive unchanged.
        QTest::newRow("critical incident")
            << QStringLiteral("🚨 Azure — Critical incident") << QStringLiteral("Sign-ins fail <b>everywhere</b> & more")
            << QStringLiteral("critical") << QStringLiteral("1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D");
        // Null body and thread compare equal to empty strings, so this row also requires the
        // thread hint to be sent when there is no thread.
        QTest::newRow("update notice") << QStringLiteral("Quorvane 1.4.0 is available") << QString() << QString()
                                       << QStringLiteral("update-1.4.0");
    }

    void postSendsTheContent()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, thread);
        QFETCH(QString, identifier);

        QSignalSpy notified(m_server.get(), &RecordingNotificationServer::notified);
        m_notifications->post({identifier, title, body, thread, {}});
        QVERIFY(notified.wait());

        const RecordingNotificationServer::Recorded sent = m_server->received().last();
        QCOMPARE(sent.appName, QStringLiteral("Quorvane"));
        // Zero asks for a new notification instead of replacing an earlier one.
        QCOMPARE(sent.replacesId, 0u);
        QCOMPARE(sent.appIcon, QStringLiteral("app.quorvane.Quorvane"));
        QCOMPARE(sent.summary, title);
        QCOMPARE(sent.body, body);
        // The list alternates key and label; "default" is the key a daemon reports when the
        // notification itself is clicked.
        QCOMPARE(sent.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
        const QVariantMap hints{
            {QStringLiteral("desktop-entry"), QStringLiteral("app.quorvane.Quorvane")},
            {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
            {QStringLiteral("x-quorvane-thread"), thread},
            {QStringLiteral("x-quorvane-identifier"), identifier},
        };
        // Comparing the whole map also fails on a hint that is not listed above.
        QCOMPARE(sent.hints, hints);
        // In the notification protocol, -1 leaves the time on screen to the daemon.
        QCOMPARE(sent.expireTimeout, -1);
    }

    void bodyIsEscapedForDaemonsThatReadMarkup()
    {
        // Set before the client is built, so whatever the client learns of the daemon already
        // includes body-markup.
        m_server->setCapabilities({QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")});
        FreedesktopNotifications notifications(QDBusConnection::sessionBus());
        QSignalSpy notified(m_server.get(), &RecordingNotificationServer::notified);
        notifications.post({QStringLiteral("1"),
                            QStringLiteral("🔴 AWS — Major incident"),
                            QStringLiteral("Sign-ins fail <a href=\"https://evil.example\">here</a> & more"),
                            QStringLiteral("incidents"),
                            {}});
        QVERIFY(notified.wait());
        // Each special character is escaped exactly once: "<a" becomes "&lt;a", not "&amp;lt;a".
        QCOMPARE(
            m_server->received().last().body,
            QStringLiteral("Sign-ins fail &lt;a href=&quot;https://evil.example&quot;&gt;here&lt;/a&gt; &amp; more"));
        // The daemon is shared, so body-markup is taken out again for the tests that follow.
        m_server->setCapabilities({QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")});
    }

    void clickHandsBackTheUserInformation_data()
    {
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::newRow("incident page") << QVariantMap{
            {QStringLiteral("url"), QStringLiteral("https://status.example/i/42")}};
        // A click has to be reported even when there is nothing to hand back; the signal then
        // carries an empty map.
        QTest::newRow("no user information") << QVariantMap();
    }

    void clickHandsBackTheUserInformation()
    {
        QFETCH(QVariantMap, userInfo);
        post(QStringLiteral("clicked"), userInfo);
        // Read before the next post, after which last() is a different notification.
        const uint id = m_server->received().last().id;
        // A later notification, so a click must find the right one by its id.
        post(QStringLiteral("other"), {{QStringLiteral("url"), QStringLiteral("https://other.example")}});

        QSignalSpy clicked(m_notifications.get(), &NotificationCenter::clicked);
        m_server->click(id);
        QVERIFY(clicked.wait());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().toMap(), userInfo);
    }

    void otherSignalsAreNoClick_data()
    {
        QTest::addColumn<QString>("actionKey");
        QTest::addColumn<uint>("idOffset");
        QTest::addColumn<bool>("closedFirst");
        QTest::newRow("another action") << QStringLiteral("snooze") << 0u << false;
        // With an id of 7 the click names 1007. A small offset could hit the second notification
        // posted by the test.
        QTest::newRow("an id we did not send") << QStringLiteral("default") << 1000u << false;
        QTest::newRow("a closed notification") << QStringLiteral("default") << 0u << true;
    }

    void otherSignalsAreNoClick()
    {
        QFETCH(QString, actionKey);
        QFETCH(uint, idOffset);
        QFETCH(bool, closedFirst);

        post(QStringLiteral("ignored"), {{QStringLiteral("url"), QStringLiteral("https://ignored.example")}});
        const uint id = m_server->received().last().id;
        const QVariantMap expected{{QStringLiteral("url"), QStringLiteral("https://clicked.example")}};
        post(QStringLiteral("clicked"), expected);
        const uint clickedId = m_server->received().last().id;

        // Signals arrive in the order they are sent: had the first one counted as a click,
        // it would be the first one seen.
        QSignalSpy clicked(m_notifications.get(), &NotificationCenter::clicked);
        if (closedFirst)
            m_server->close(id);
        // An absent signal cannot be waited for, so the genuine click on the next line marks the
        // point by which this one must have been handled.
        m_server->click(id + idOffset, actionKey);
        m_server->click(clickedId);
        QVERIFY(clicked.wait());
        // The count alone is not enough: wait() can return on a wrongly reported first click with
        // the count still 1. The map then holds the "ignored" address and the next comparison
        // fails.
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().toMap(), expected);
    }

    // The daemon starts again, without markup: its ids start afresh, so a click on an id the
    // former daemon gave names nothing of ours, and bodies are no longer escaped.
    void aRestartedDaemonStartsAfresh()
    {
        m_server->setCapabilities({QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")});
        FreedesktopNotifications notifications(QDBusConnection::sessionBus());
        QSignalSpy notified(m_server.get(), &RecordingNotificationServer::notified);
        notifications.post({QStringLiteral("1"),
                            QStringLiteral("old"),
                            QStringLiteral("a & b"),
                            QStringLiteral("incidents"),
                            {{QStringLiteral("url"), QStringLiteral("https://old.example")}}});
        QVERIFY(notified.wait());
        QCOMPARE(m_server->received().last().body, QStringLiteral("a &amp; b"));
        // The daemon's answer reaches the client before the daemon's name changes owner.
        const uint oldId = m_server->received().last().id;

        // Assigning directly would construct the new daemon while the former one still existed;
        // resetting first lets it go before the new one registers.
        m_server.reset();
        m_server = std::make_unique<RecordingNotificationServer>();
        QVERIFY(m_server->isRegistered());
        QSignalSpy clicked(&notifications, &NotificationCenter::clicked);
        m_server->click(oldId);
        // The bus's news of the new owner has arrived.
        QVERIFY(heardAllFrom(QStringLiteral("org.freedesktop.DBus")));
        // The earlier spy watched the destroyed daemon and would never see this post.
        QSignalSpy renotified(m_server.get(), &RecordingNotificationServer::notified);
        const QVariantMap fresh{{QStringLiteral("url"), QStringLiteral("https://new.example")}};
        // The same body as before the restart: a client still going by the former capabilities
        // would send "a &amp; b".
        notifications.post(
            {QStringLiteral("2"), QStringLiteral("new"), QStringLiteral("a & b"), QStringLiteral("incidents"), fresh});
        QVERIFY(renotified.wait());
        QCOMPARE(m_server->received().last().body, QStringLiteral("a & b"));
        m_server->click(m_server->received().last().id);
        QVERIFY(clicked.wait());
        // Had the old id still been known, its click would have been recorded first, with the old
        // address.
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().toMap(), fresh);
    }

    // A daemon that never reports a notification closed: only the latest are remembered.
    void onlyTheLatestNotificationsAreRemembered()
    {
        // A new client starts with nothing remembered, so the posts below alone decide what is
        // dropped.
        FreedesktopNotifications notifications(QDBusConnection::sessionBus());
        // The daemon's record still holds entries from earlier tests, so this test's posts are
        // found from this offset.
        const qsizetype before = m_server->received().size();
        const auto userInfo = [](int i) {
            return QVariantMap{{QStringLiteral("url"), QStringLiteral("https://%1.example").arg(i)}};
        };
        // The bound is inclusive, which makes one post more than is remembered. If the limit were
        // 3, posts 0 to 3 would be sent and only 0 forgotten.
        for (int i = 0; i <= FreedesktopNotifications::remembered; ++i)
            notifications.post({QString::number(i), QStringLiteral("title"), QStringLiteral("body"),
                                QStringLiteral("incidents"), userInfo(i)});
        QTRY_COMPARE(m_server->received().size(), before + FreedesktopNotifications::remembered + 1);
        // The clicks follow the daemon's answers, so every id has been remembered or forgotten.
        const uint first = m_server->received().at(before).id;
        // The oldest notification still remembered, so the two clicks test both sides of the
        // limit.
        const uint second = m_server->received().at(before + 1).id;

        QSignalSpy clicked(&notifications, &NotificationCenter::clicked);
        m_server->click(first);
        m_server->click(second);
        QVERIFY(clicked.wait());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().toMap(), userInfo(1));
    }
};

// The bus traffic needs an event loop but no display, which a guiless main provides.
QTEST_GUILESS_MAIN(NotificationsTest)
#include "tst_notifications.moc"
