#include "LogindStandIn.h"

#include <QDBusMessage>

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");

} // namespace

LogindStandIn::LogindStandIn(const QDBusConnection &bus)
    : m_bus(bus)
    , m_registered(m_bus.registerService(service))
{
}

LogindStandIn::~LogindStandIn()
{
    if (m_registered)
        m_bus.unregisterService(service);
}

void LogindStandIn::prepareForSleep(bool start)
{
    QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                      QStringLiteral("org.freedesktop.login1.Manager"),
                                                      QStringLiteral("PrepareForSleep"));
    message << start;
    m_bus.send(message);
}
