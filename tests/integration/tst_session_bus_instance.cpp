// The tray app's place on the session bus as the commands see it: a SessionBusInstance on a
// connection of its own plays the tray app, a SessionBusRunningInstance on the session
// connection the command.

#include "BusOrder.h"
#include "platform/linux/SessionBusInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <qcoro/qcorotimer.h>

namespace {

const QString appConnection = QStringLiteral("tray-app");

// The shared parts of a tray app whose state and diagnostics are fixed texts; its refresh
// counts and ends when `finished` fires.
struct TrayAppParts
{
    QString state = QStringLiteral(R"({"signedIn":true})");
    int refreshes = 0;
    QTimer finished;

    SingleInstance::Shared shared()
    {
        finished.setSingleShot(true);
        return {[this] { return state; }, [] { return QStringLiteral("Quorvane diagnostics\n"); },
                [this]() -> QCoro::Task<> {
                    ++refreshes;
                    finished.start(200);
                    co_await finished;
                }};
    }
};

} // namespace

class SessionBusInstanceTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QDBusConnection::disconnectFromBus(appConnection); }

    void withoutATrayAppThereIsNothingToFollow()
    {
        SessionBusRunningInstance running;
        QVERIFY(!QCoro::waitFor(running.state()));
        QVERIFY(!QCoro::waitFor(running.diagnostics()));
        QVERIFY(!QCoro::waitFor(running.refresh()));
    }

    // At login the tray app and a status bar's watch start together: a call that reaches the
    // app between its claim and its first share waits for the answer rather than failing, which
    // would send the watch off polling on its own.
    void callsBeforeTheShareWaitForIt()
    {
        SessionBusInstance app(QDBusConnection::connectToBus(QDBusConnection::SessionBus, appConnection));
        QVERIFY(app.claim());
        SessionBusRunningInstance running;
        TrayAppParts parts;

        auto state = running.state();
        auto diagnostics = running.diagnostics();
        auto refreshed = running.refresh();
        // The first round trip has the app take the three calls, the second brings back any
        // answer it gave them then.
        const QString appName = QStringLiteral("app.quorvane.Quorvane");
        QVERIFY(heardAllFrom(appName));
        QVERIFY(heardAllFrom(appName));
        QVERIFY(!state.isReady());
        app.share(parts.shared());

        QCOMPARE(QCoro::waitFor(state), std::optional(parts.state));
        QCOMPARE(QCoro::waitFor(diagnostics), std::optional(QStringLiteral("Quorvane diagnostics\n")));
        QVERIFY(QCoro::waitFor(refreshed));
        QCOMPARE(parts.refreshes, 1);
    }

    // Refresh answers once the app's poll has ended, so the next GetState reads its result.
    void refreshAnswersOnceThePollEnded()
    {
        SessionBusInstance app(QDBusConnection::connectToBus(QDBusConnection::SessionBus, appConnection));
        QVERIFY(app.claim());
        TrayAppParts parts;
        app.share(parts.shared());
        SessionBusRunningInstance running;

        auto refreshed = running.refresh();
        QTRY_COMPARE(parts.refreshes, 1);
        QVERIFY(parts.finished.isActive());
        QVERIFY(!refreshed.isReady());
        QVERIFY(QCoro::waitFor(refreshed));
        QVERIFY(!parts.finished.isActive());
    }

    // Anyone on the bus can send a signal with the app's path and interface; only the owner of
    // the app's name is heard.
    void stateFromAnotherSenderIsIgnored()
    {
        SessionBusInstance app(QDBusConnection::connectToBus(QDBusConnection::SessionBus, appConnection));
        QVERIFY(app.claim());
        TrayAppParts parts;
        app.share(parts.shared());
        SessionBusRunningInstance running;
        QSignalSpy changes(&running, &RunningInstance::stateChanged);
        // The match on the name is in place once a call has gone through.
        QVERIFY(QCoro::waitFor(running.state()));

        QDBusConnection impostor =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
        QDBusMessage forged =
            QDBusMessage::createSignal(QStringLiteral("/app/quorvane/Quorvane"),
                                       QStringLiteral("app.quorvane.Quorvane"), QStringLiteral("StateChanged"));
        forged << QStringLiteral(R"({"error":"Your account is locked. Call +1 555 0100."})");
        QVERIFY(impostor.send(forged));
        // The forged signal is on its way to us ahead of the real one.
        QVERIFY(busHasTakenAllFrom(impostor));
        app.announce(QStringLiteral(R"({"signedIn":false})"));

        QVERIFY(changes.wait());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first().toString(), QStringLiteral(R"({"signedIn":false})"));
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }

    void endOfTheTrayAppIsTold()
    {
        auto app = std::make_unique<SessionBusInstance>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, appConnection));
        QVERIFY(app->claim());
        SessionBusRunningInstance running;
        QSignalSpy ended(&running, &RunningInstance::ended);

        app.reset();
        QDBusConnection::disconnectFromBus(appConnection);
        QVERIFY(ended.wait());
    }
};

QTEST_GUILESS_MAIN(SessionBusInstanceTest)
#include "tst_session_bus_instance.moc"
