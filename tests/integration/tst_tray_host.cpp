// Finding the tray host on a private session bus: a tray icon is made only once a host can
// show it, so the host must be found whenever it comes, never taken for there too early.

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include "BusOrder.h"
#include "StatusNotifierWatcherStandIn.h"
#include "platform/linux/StatusNotifierWatch.h"

class TrayHostTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostThereAtTheStart()
    {
        const StatusNotifierWatcherStandIn watcher;
        QVERIFY(watcher.isRegistered());
        StatusNotifierWatch watch(QDBusConnection::sessionBus(), /*xembedTrays:*/ false);
        QSignalSpy appeared(&watch, &SystemTray::trayHostAppeared);
        // Asked without blocking: nothing is known before the answer.
        QVERIFY(!watch.isReady());
        QTRY_COMPARE(appeared.size(), 1);
        QVERIFY(watch.isReady());
    }

    void hostStartedLater()
    {
        StatusNotifierWatch watch(QDBusConnection::sessionBus(), /*xembedTrays:*/ false);
        QSignalSpy appeared(&watch, &SystemTray::trayHostAppeared);
        const StatusNotifierWatcherStandIn watcher;
        QVERIFY(watcher.isRegistered());
        QTRY_COMPARE(appeared.size(), 1);
        QVERIFY(watch.isReady());
    }

    // A panel may take the watcher's name before its host registers: Qt would find no host yet
    // and never show the icon there.
    void watcherBeforeItsHost()
    {
        StatusNotifierWatch watch(QDBusConnection::sessionBus(), /*xembedTrays:*/ false);
        QSignalSpy appeared(&watch, &SystemTray::trayHostAppeared);
        StatusNotifierWatcherStandIn watcher(/*withHost:*/ false);
        QVERIFY(watcher.isRegistered());
        QTRY_VERIFY(watcher.hostQuestions() > 0);
        QVERIFY(heardAllFrom(QStringLiteral("org.kde.StatusNotifierWatcher")));
        QCOMPARE(appeared.size(), 0);
        QVERIFY(!watch.isReady());
        watcher.registerHost();
        QTRY_COMPARE(appeared.size(), 1);
        QVERIFY(watch.isReady());
    }

    // Qt finds an X11 desktop's XEmbed tray itself, whenever it comes.
    void x11IsReadyWithoutHost()
    {
        const StatusNotifierWatch watch(QDBusConnection::sessionBus(), /*xembedTrays:*/ true);
        QVERIFY(watch.isReady());
        // Its question to the absent watcher is answered by the bus before the watch goes: an
        // unanswered one would outlive the test.
        QVERIFY(heardAllFrom(QStringLiteral("org.freedesktop.DBus")));
    }
};

QTEST_GUILESS_MAIN(TrayHostTest)
#include "tst_tray_host.moc"
