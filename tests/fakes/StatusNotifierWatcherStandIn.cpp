/*
 * Plays the watcher between tray items and a panel's host. Items register over the bus and are
 * kept in order, repeats included; the host counts as registered from the start, or once
 * registerHost runs, called by a test or through the bus.
 */
#include "StatusNotifierWatcherStandIn.h"

#include <QDBusMessage>

namespace {

const QString service = QStringLiteral("org.kde.StatusNotifierWatcher");

int instances = 0;

} // namespace

StatusNotifierWatcherStandIn::StatusNotifierWatcherStandIn(bool withHost, QObject *parent)
    : QObject(parent)
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                          QStringLiteral("StatusNotifierWatcherStandIn-%1").arg(++instances)))
    , m_hostRegistered(withHost)
{
    // Exported before the name is taken, so whoever sees the name appear finds the properties
    // ready.
    m_registered = m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                            | QDBusConnection::ExportAllProperties)
        && m_bus.registerService(service);
}

StatusNotifierWatcherStandIn::~StatusNotifierWatcherStandIn()
{
    // Released at once, not when the connection closes: the next watcher may want the name.
    m_bus.unregisterService(service);
    QDBusConnection::disconnectFromBus(m_bus.name());
}

QStringList StatusNotifierWatcherStandIn::registeredItems() const
{
    QStringList items;
    // An item may name its object path alone; then it lives on the connection that registered.
    for (const Registration &registration : m_registrations)
        items.append(registration.service.startsWith(QLatin1Char('/')) ? registration.sender + registration.service
                                                                       : registration.service);
    return items;
}

bool StatusNotifierWatcherStandIn::isHostRegistered() const
{
    // Property reads over the bus land here, and so do direct calls from a test, which count too.
    ++m_hostQuestions;
    return m_hostRegistered;
}

void StatusNotifierWatcherStandIn::registerHost()
{
    // Set before the signal, so a listener that reads the property in response gets true.
    m_hostRegistered = true;
    Q_EMIT StatusNotifierHostRegistered();
}

void StatusNotifierWatcherStandIn::RegisterStatusNotifierItem(const QString &item)
{
    // message() is valid only while a D-Bus call is being handled, so this slot has to be reached
    // over the bus.
    m_registrations.append({message().service(), item});
    Q_EMIT StatusNotifierItemRegistered(item);
}

void StatusNotifierWatcherStandIn::RegisterStatusNotifierHost(const QString &)
{
    registerHost();
}
