#include "platform/linux/FreedesktopNotifications.h"

#include "BuildSettings.h"
#include "platform/linux/SchemeHandler.h"

#include <QCoreApplication>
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
    , m_icon(SchemeHandler::iconFor(QCoreApplication::applicationFilePath()))
    , m_daemonWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(daemonActionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(daemonNotificationClosed(uint)));
    connect(&m_daemonWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &FreedesktopNotifications::daemonChanged);
}

void FreedesktopNotifications::requestAuthorization() {}

void FreedesktopNotifications::daemonChanged()
{
    // Another daemon, or the same one started again: its ids start afresh, so a remembered id
    // may now name someone else's notification, and its capabilities are its own.
    ++m_daemon;
    m_userInfo.clear();
    m_order.clear();
    m_bodyMarkup.reset();
}

void FreedesktopNotifications::post(const Notification &notification)
{
    if (m_bodyMarkup)
        return notify(notification, *m_bodyMarkup);
    // A daemon that reads bodies as markup would render tags and links from an incident's
    // title, so bodies are escaped for it. Notifications wait for its answer; without one,
    // bodies are escaped.
    m_waiting.append(notification);
    if (m_waiting.size() > 1)
        return;
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, daemon = m_daemon](QDBusPendingCallWatcher *finished) {
                const QDBusPendingReply<QStringList> reply = *finished;
                finished->deleteLater();
                bool markup = !reply.isValid() || reply.value().contains(QStringLiteral("body-markup"));
                // The answer of a daemon that has gone since says nothing of the present one.
                if (daemon == m_daemon)
                    m_bodyMarkup = markup;
                else
                    markup = true;
                for (const Notification &waiting : std::exchange(m_waiting, {}))
                    notify(waiting, markup);
            });
}

void FreedesktopNotifications::notify(const Notification &notification, bool bodyMarkup)
{
    // No isValid() check on the bus or the daemon: a daemon started on demand looks absent
    // until the first call starts it.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QString::fromLatin1(BuildSettings::identifier)},
        {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
        {QStringLiteral("x-quorvane-thread"), notification.threadIdentifier},
        {QStringLiteral("x-quorvane-identifier"), notification.identifier},
    };
    call << QStringLiteral("Quorvane") // app_name
         << 0u // replaces_id
         << m_icon // app_icon
         << notification.title // summary
         << (bodyMarkup ? notification.body.toHtmlEscaped() : notification.body) // body
         << QStringList{defaultAction, QStringLiteral("Open")} // actions: key, label
         << hints // hints
         << -1; // expire_timeout: the daemon's

    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, userInfo = notification.userInfo, daemon = m_daemon](QDBusPendingCallWatcher *finished) {
                const QDBusPendingReply<uint> reply = *finished;
                finished->deleteLater();
                if (reply.isValid() && daemon == m_daemon)
                    remember(reply.value(), userInfo);
            });
}

void FreedesktopNotifications::remember(uint id, const QVariantMap &userInfo)
{
    // A daemon that never reports its notifications closed would have them pile up here: the
    // oldest are forgotten, and a click on one of those does nothing.
    if (!m_userInfo.contains(id))
        m_order.enqueue(id);
    m_userInfo.insert(id, userInfo);
    while (m_order.size() > remembered)
        m_userInfo.remove(m_order.dequeue());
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
    if (m_userInfo.remove(id))
        m_order.removeOne(id);
}
