#include "platform/linux/FreedesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <utility>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");

} // namespace

FreedesktopNotifications::FreedesktopNotifications(const QDBusConnection &bus, QObject *parent)
    : NotificationCenter(parent)
    , m_bus(bus)
{
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(daemonActionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(daemonNotificationClosed(uint)));
}

void FreedesktopNotifications::requestAuthorization()
{
}

void FreedesktopNotifications::post(const Notification &notification)
{
    if (m_bodyMarkup)
        return notify(notification);
    // A daemon that reads bodies as markup would render tags and links from an incident's
    // title, so bodies are escaped for it. Notifications wait for its answer; without one,
    // bodies are escaped.
    m_waiting.append(notification);
    if (m_waiting.size() > 1)
        return;
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        const QDBusPendingReply<QStringList> reply = *finished;
        m_bodyMarkup = !reply.isValid() || reply.value().contains(QStringLiteral("body-markup"));
        finished->deleteLater();
        for (const Notification &waiting : std::exchange(m_waiting, {}))
            notify(waiting);
    });
}

void FreedesktopNotifications::notify(const Notification &notification)
{
    // No isValid() check on the bus or the daemon: a daemon started on demand looks absent
    // until the first call starts it.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QStringLiteral("quorvane")},
        {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
        {QStringLiteral("x-quorvane-thread"), notification.threadIdentifier},
        {QStringLiteral("x-quorvane-identifier"), notification.identifier},
    };
    call << QStringLiteral("Quorvane")                         // app_name
         << 0u                                                 // replaces_id
         << QStringLiteral("quorvane")                         // app_icon
         << notification.title                                 // summary
         << (*m_bodyMarkup ? notification.body.toHtmlEscaped() : notification.body) // body
         << QStringList{defaultAction, QStringLiteral("Open")} // actions: key, label
         << hints                                              // hints
         << -1;                                                // expire_timeout: the daemon's

    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, userInfo = notification.userInfo](QDBusPendingCallWatcher *finished) {
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isValid())
                    m_userInfo.insert(reply.value(), userInfo);
                finished->deleteLater();
            });
}

void FreedesktopNotifications::daemonActionInvoked(uint id, const QString &actionKey)
{
    if (actionKey != defaultAction)
        return;
    const auto it = m_userInfo.constFind(id);
    if (it != m_userInfo.constEnd())
        Q_EMIT clicked(*it);
}

void FreedesktopNotifications::daemonNotificationClosed(uint id)
{
    m_userInfo.remove(id);
}
