#include "platform/linux/SessionBusInstance.h"

#include "BuildSettings.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

const QString serviceName = QLatin1String(BuildSettings::identifier);
const QString objectPath = QStringLiteral("/app/quorvane/Quorvane");
const QString interfaceName = QLatin1String(BuildSettings::identifier);
constexpr int showPanelTimeoutMs = 5'000;

} // namespace

SessionBusInstance::SessionBusInstance(const QDBusConnection &bus, QObject *parent)
    : SingleInstance(parent)
    , m_bus(bus)
{
}

bool SessionBusInstance::claim()
{
    QDBusConnectionInterface *busInterface = m_bus.interface();
    if (!m_bus.isConnected() || !busInterface)
        return true;
    // The object goes first, so a launch that finds the name finds the object too.
    if (!m_bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots))
        return true;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned = busInterface->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // A bus that answers nothing sensible can't tell of another instance either.
    if (!owned.isValid() || owned.value() == QDBusConnectionInterface::ServiceRegistered)
        return true;
    m_bus.unregisterObject(objectPath);

    const QDBusMessage showPanel = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                                  QStringLiteral("ShowPanel"));
    m_bus.call(showPanel, QDBus::Block, showPanelTimeoutMs);
    return false;
}

void SessionBusInstance::ShowPanel()
{
    Q_EMIT showPanelRequested();
}
