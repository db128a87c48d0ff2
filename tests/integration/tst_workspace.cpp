// LogindWorkspace: sleep and wake from a logind stand-in on the private session bus, and
// addresses handed to the browser named by $BROWSER.

#include "BusOrder.h"
#include "LogindStandIn.h"
#include "platform/linux/LogindWorkspace.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class WorkspaceTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // logind sends one signal for both moments, with true before sleep and false after waking.
    // Each row expects one of the workspace's two signals and none of the other.
    void prepareForSleepBecomesSleepOrWake_data()
    {
        QTest::addColumn<bool>("start");
        QTest::addColumn<int>("willSleep");
        QTest::addColumn<int>("didWake");
        QTest::newRow("going to sleep") << true << 1 << 0;
        QTest::newRow("woken up") << false << 0 << 1;
    }

    void prepareForSleepBecomesSleepOrWake()
    {
        QFETCH(bool, start);
        QFETCH(int, willSleep);
        QFETCH(int, didWake);

        LogindStandIn logind;
        QVERIFY(logind.isRegistered());
        LogindWorkspace workspace(QDBusConnection::sessionBus());
        QSignalSpy sleeps(&workspace, &Workspace::willSleep);
        QSignalSpy wakes(&workspace, &Workspace::didWake);

        logind.prepareForSleep(start);
        // Waiting for the sum lets either signal end the wait. If the workspace mixed them up, the
        // two checks below would report it at once instead of a timeout.
        QTRY_COMPARE(sleeps.count() + wakes.count(), 1);
        QCOMPARE(sleeps.count(), willSleep);
        QCOMPARE(wakes.count(), didWake);
    }

    // Anyone on the bus can send a signal with logind's path and interface; only the owner
    // of logind's name is heard.
    void signalFromAnotherSenderIsIgnored()
    {
        LogindStandIn logind;
        QVERIFY(logind.isRegistered());
        LogindWorkspace workspace(QDBusConnection::sessionBus());
        QSignalSpy sleeps(&workspace, &Workspace::willSleep);
        QSignalSpy wakes(&workspace, &Workspace::didWake);

        // A connection of its own gets its own unique name on the bus, so the bus marks its
        // messages as coming from another sender than sessionBus().
        QDBusConnection impostor =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
        QVERIFY(impostor.isConnected());
        QDBusMessage fake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("PrepareForSleep"));
        // The fake announces sleep and the real signal below a wake, so the two spies tell which
        // one was heard.
        fake << true;
        QVERIFY(impostor.send(fake));
        // The fake signal is on its way to us ahead of the real one.
        QVERIFY(busHasTakenAllFrom(impostor));
        logind.prepareForSleep(false);

        // Once the later, real signal has arrived, the fake one has already been delivered or
        // dropped. Only then does a sleep count of zero prove anything.
        QVERIFY(wakes.wait());
        QCOMPARE(sleeps.count(), 0);
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }

    // The first row's query and fragment must arrive unchanged. In the second, the spaces of the
    // subject must arrive as %20, so that the address stays one unbroken word.
    void openStartsTheBrowser_data()
    {
        QTest::addColumn<QUrl>("address");
        QTest::addColumn<QString>("argument");
        QTest::newRow("incident page") << QUrl(QStringLiteral("https://status.example/incidents/42?from=tray#top"))
                                       << QStringLiteral("https://status.example/incidents/42?from=tray#top");
        QTest::newRow("mail draft")
            << QUrl(QStringLiteral("mailto:support@quorvane.example?subject=Quorvane 1.0 feedback"))
            << QStringLiteral("mailto:support@quorvane.example?subject=Quorvane%201.0%20feedback");
    }

    // Under the offscreen platform QDesktopServices opens nothing, so the workspace starts
    // $BROWSER itself.
    void openStartsTheBrowser()
    {
        QFETCH(QUrl, address);
        QFETCH(QString, argument);

        QTemporaryDir dir;
        const QString browser = dir.filePath(QStringLiteral("browser"));
        const QString opened = dir.filePath(QStringLiteral("opened"));
        QFile script(browser);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // "$*" joins all arguments, so an extra one would show in the result, and printf adds no
        // newline that would spoil the comparison. The text goes to a .part file that is then
        // renamed: once `opened` exists, it is complete.
        script.write(
            QStringLiteral("#!/bin/sh\nprintf '%s' \"$*\" > '%1.part' && mv '%1.part' '%1'\n").arg(opened).toUtf8());
        // Flushes the script to disk. Linux can also refuse to run a file that is still open for
        // writing.
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("BROWSER", browser.toLocal8Bit());

        // The workspace is a temporary, gone at the end of this statement, so the browser's start
        // must not depend on its staying alive.
        LogindWorkspace(QDBusConnection::sessionBus()).open(address);

        QTRY_VERIFY(QFile::exists(opened));
        QFile result(opened);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(result.readAll()), argument);
        // The variable belongs to the whole process and would otherwise still name this row's
        // script after its folder is gone.
        qunsetenv("BROWSER");
    }
};

// Unlike the guiless variant, this creates a GUI application when Qt Gui is linked, which
// QDesktopServices belongs to.
QTEST_MAIN(WorkspaceTest)
#include "tst_workspace.moc"
