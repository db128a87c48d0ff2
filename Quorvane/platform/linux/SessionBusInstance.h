#pragma once

#include "platform/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QList>
#include <optional>

// The tray application owns the application's name on the session bus. Owning a name is atomic,
// and the bus frees it when the process ends however it ends, so neither a race of two launches
// nor a crashed one leaves a stale claim. A later launch calls ShowPanel on the owner.
//
// The same object is the tray app's interface for the user's other processes, documented in the
// README: GetState and the StateChanged signal carry the state as `quorvane status --json`
// prints it, GetDiagnostics the diagnostics text, Refresh a poll where the data is stale.
// Calls that arrive between the claim and share() are answered once the app shares.
class SessionBusInstance final : public SingleInstance, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quorvane.Quorvane")
    // Written out for the signal, which is sent by hand, and for the names of the results.
    Q_CLASSINFO("D-Bus Introspection",
                ""
                "  <interface name=\"app.quorvane.Quorvane\">\n"
                "    <method name=\"ShowPanel\"/>\n"
                "    <method name=\"GetState\">\n"
                "      <arg name=\"state\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"GetDiagnostics\">\n"
                "      <arg name=\"text\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"Refresh\"/>\n"
                "    <signal name=\"StateChanged\">\n"
                "      <arg name=\"state\" type=\"s\"/>\n"
                "    </signal>\n"
                "  </interface>\n")
    Q_DISABLE_COPY_MOVE(SessionBusInstance)

public:
    explicit SessionBusInstance(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // Without a session bus there is no other instance to find, and this one runs.
    [[nodiscard]] bool claim() override;
    void share(Shared shared) override;
    void announce(const QString &state) override;

public Q_SLOTS:
    Q_SCRIPTABLE void ShowPanel();
    Q_SCRIPTABLE QString GetState();
    Q_SCRIPTABLE QString GetDiagnostics();
    Q_SCRIPTABLE void Refresh();

private:
    void answer(const QDBusMessage &call);
    QCoro::Task<> refreshFor(QDBusMessage call);

    QDBusConnection m_bus;
    std::optional<Shared> m_shared;
    QList<QDBusMessage> m_waiting;
};

// The tray app seen from a command, over the session bus. Its signals are matched on the
// application's name, so the bus hands over only those sent by the name's owner: anyone on the
// bus can send a signal with the app's path and interface.
class SessionBusRunningInstance final : public RunningInstance
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionBusRunningInstance)

public:
    explicit SessionBusRunningInstance(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                       QObject *parent = nullptr);

    [[nodiscard]] QCoro::Task<std::optional<QString>> state() override;
    [[nodiscard]] QCoro::Task<std::optional<QString>> diagnostics() override;
    [[nodiscard]] QCoro::Task<bool> refresh() override;

private Q_SLOTS:
    void instanceStateChanged(const QString &state);

private:
    [[nodiscard]] QCoro::Task<std::optional<QString>> askForText(QString method);

    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
};
