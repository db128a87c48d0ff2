#pragma once

#include "platform/SingleInstance.h"

#include <QDBusConnection>

// The tray application owns the application's name on the session bus. Owning a name is atomic,
// and the bus frees it when the process ends however it ends, so neither a race of two launches
// nor a crashed one leaves a stale claim. A later launch calls ShowPanel on the owner.
class SessionBusInstance final : public SingleInstance
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quorvane.Quorvane")
    Q_DISABLE_COPY_MOVE(SessionBusInstance)

public:
    explicit SessionBusInstance(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // Without a session bus there is no other instance to find, and this one runs.
    [[nodiscard]] bool claim() override;

public Q_SLOTS:
    Q_SCRIPTABLE void ShowPanel();

private:
    QDBusConnection m_bus;
};
