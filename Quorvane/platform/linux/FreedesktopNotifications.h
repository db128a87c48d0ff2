#pragma once

#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QList>
#include <QQueue>
#include <optional>

// Notifications through the desktop's org.freedesktop.Notifications daemon.
//
// Each Notify call asks for a "default" action, which desktops run on a click on the body.
// The id the daemon returns is remembered with the notification's user information until
// the daemon reports it closed, for the latest `remembered` notifications at most;
// ActionInvoked(id, "default") for a remembered id is a click. When the daemon's name changes
// owner, what was remembered of the former daemon is forgotten.
class FreedesktopNotifications final : public NotificationCenter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FreedesktopNotifications)

public:
    static constexpr qsizetype remembered = 256;

    explicit FreedesktopNotifications(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                      QObject *parent = nullptr);

    // The daemon shows what it is sent; there is no permission to ask for.
    void requestAuthorization() override;
    void post(const Notification &notification) override;

private Q_SLOTS:
    void daemonActionInvoked(uint id, const QString &actionKey);
    void daemonNotificationClosed(uint id);

private:
    void daemonChanged();
    void notify(const Notification &notification, bool bodyMarkup);
    void remember(uint id, const QVariantMap &userInfo);

    QDBusConnection m_bus;
    // The app's icon, as our desktop entry names it.
    QString m_icon;
    QDBusServiceWatcher m_daemonWatcher;
    // Counts the daemon's changes of owner: answers from an earlier owner are dropped.
    quint64 m_daemon = 0;
    QHash<uint, QVariantMap> m_userInfo;
    // The remembered ids, oldest first.
    QQueue<uint> m_order;
    // Whether the daemon reads bodies as markup; asked before the first notification.
    std::optional<bool> m_bodyMarkup;
    QList<Notification> m_waiting;
};
