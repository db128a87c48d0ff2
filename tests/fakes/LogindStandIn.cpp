/*
 * Claims logind's name through a connection of its own and broadcasts sleep signals from it, so
 * listeners on the session bus receive them as from another program.
 */
#include "LogindStandIn.h"

#include <QDBusMessage>

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");

// Numbers the connections: under a name already in use, Qt would hand back the existing
// connection.
int instances = 0;

} // namespace

LogindStandIn::LogindStandIn()
    : m_bus(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("LogindStandIn-%1").arg(++instances)))
    , m_registered(m_bus.registerService(service))
{}

LogindStandIn::~LogindStandIn()
{
    // Released at once, not when the connection closes: the next stand-in may want the name.
    m_bus.unregisterService(service);
    QDBusConnection::disconnectFromBus(m_bus.name());
}

void LogindStandIn::prepareForSleep(bool start)
{
    QDBusMessage message =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    message << start;
    m_bus.send(message);
}
