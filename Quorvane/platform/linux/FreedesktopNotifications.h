#pragma once

#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <optional>

// Notifications through the desktop's org.freedesktop.Notifications daemon.
//
// Each Notify call asks for a "default" action, which desktops run on a click on the body.
// The id the daemon returns is remembered with the notification's user information until
// the daemon reports it closed; ActionInvoked(id, "default") for a remembered id is a click.
class FreedesktopNotifications final : public NotificationCenter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FreedesktopNotifications)

public:
    explicit FreedesktopNotifications(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                      QObject *parent = nullptr);

    // The daemon shows what it is sent; there is no permission to ask for.
    void requestAuthorization() override;
    void post(const Notification &notification) override;

private Q_SLOTS:
    void daemonActionInvoked(uint id, const QString &actionKey);
    void daemonNotificationClosed(uint id);

private:
    void notify(const Notification &notification);

    QDBusConnection m_bus;
    QHash<uint, QVariantMap> m_userInfo;
    // Whether the daemon reads bodies as markup; asked before the first notification.
    std::optional<bool> m_bodyMarkup;
    QList<Notification> m_waiting;
};
