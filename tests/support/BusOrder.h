#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QString>

// Returns once all that `service` sent before now has reached this process's session
// connection: the bus keeps one sender's messages in order, so the answer to a ping comes after
// them. What they set off may still wait in the event loop.
inline bool heardAllFrom(const QString &service)
{
    QDBusPendingCallWatcher ping(QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        service, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"))));
    QSignalSpy finished(&ping, &QDBusPendingCallWatcher::finished);
    return finished.wait() && !ping.isError();
}

// Returns once the bus has taken all that `connection` sent before now: a message sent from it
// earlier is then on its way to its receivers, ahead of anything sent from elsewhere later.
inline bool busHasTakenAllFrom(const QDBusConnection &connection)
{
    return connection
               .call(QDBusMessage::createMethodCall(
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")))
               .type()
        == QDBusMessage::ReplyMessage;
}
