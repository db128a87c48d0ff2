/*
 * Serves the notification interface on a separate bus connection. Client calls arrive in the
 * scriptable slots, which record or answer them; signals go back through sendSignal, whether a
 * test or the client's own CloseNotification causes them. Ids are not checked against the records,
 * and closing leaves received() unchanged.
 */
#include "RecordingNotificationServer.h"

#include <QDBusMessage>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// Reasons of NotificationClosed.
constexpr uint dismissedByUser = 2;
constexpr uint closedByCall = 3;

int instances = 0;

} // namespace

RecordingNotificationServer::RecordingNotificationServer(QObject *parent)
    : QObject(parent)
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                          QStringLiteral("RecordingNotificationServer-%1").arg(++instances)))
{
    // The object comes first, so a client that sees the name appear can call it at once. Only
    // scriptable slots are exported, which keeps notified() off the bus.
    m_registered = m_bus.registerObject(path, interface, this, QDBusConnection::ExportScriptableSlots)
        && m_bus.registerService(service);
}

RecordingNotificationServer::~RecordingNotificationServer()
{
    // Released at once, not when the connection closes: the next server may want the name.
    m_bus.unregisterService(service);
    QDBusConnection::disconnectFromBus(m_bus.name());
}

void RecordingNotificationServer::click(uint id, const QString &actionKey)
{
    sendSignal(QStringLiteral("ActionInvoked"), {id, actionKey});
}

void RecordingNotificationServer::close(uint id)
{
    sendSignal(QStringLiteral("NotificationClosed"), {id, dismissedByUser});
}

uint RecordingNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                         const QString &summary, const QString &body, const QStringList &actions,
                                         const QVariantMap &hints, int expireTimeout)
{
    // Ids start at 1, and a replacement gets a new one as well: a second call with replacesId 1
    // returns 2.
    m_received.append({++m_lastId, appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    // The record is already in received() here, but the reply isn't sent yet: a directly connected
    // slot that calls click() would send its signal ahead of the id.
    Q_EMIT notified();
    return m_lastId;
}

QStringList RecordingNotificationServer::GetCapabilities() const
{
    return m_capabilities;
}

// Qt sends the return value first and the reference parameters after it, so the reply reads name,
// vendor, version, specVersion.
QString RecordingNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion) const
{
    vendor = QStringLiteral("Quorvane tests");
    version = QStringLiteral("1.0");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("RecordingNotificationServer");
}

void RecordingNotificationServer::CloseNotification(uint id)
{
    sendSignal(QStringLiteral("NotificationClosed"), {id, closedByCall});
}

void RecordingNotificationServer::sendSignal(const QString &name, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    m_bus.send(message);
}
