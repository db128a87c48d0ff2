#pragma once

#include "platform/SystemTray.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <qcoro/qcorotask.h>

// Finds the StatusNotifierItem host through org.kde.StatusNotifierWatcher on the session bus. A
// panel may own the watcher's name before its host registers with it, and Qt shows no icon
// until a host is registered, so a host counts once the watcher says it has one: at the start,
// when a watcher appears, or when it announces a host. The question never blocks.
class StatusNotifierWatch final : public SystemTray
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusNotifierWatch)

public:
    // `xembedTrays`: the desktop is an X11 one, whose trays Qt finds by itself.
    StatusNotifierWatch(const QDBusConnection &bus, bool xembedTrays, QObject *parent = nullptr);

    [[nodiscard]] bool isReady() const override { return m_xembedTrays || m_hostFound; }

private Q_SLOTS:
    void watcherHostRegistered();

private:
    QCoro::Task<> askForHost();

    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    bool m_xembedTrays;
    bool m_hostFound = false;
};
