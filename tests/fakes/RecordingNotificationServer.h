#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification daemon on the session bus: owns org.freedesktop.Notifications, records every
// Notify call and hands out increasing ids. click() and close() send the signals a desktop
// sends when the user clicks or dismisses a notification.
//
// Like a real daemon it has a connection of its own. On the client's connection, Qt would
// answer a call in-process, and the client could see a later click before that answer. It
// answers from this thread's event loop, so call it asynchronously: a blocking call from the
// same thread times out.
class RecordingNotificationServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingNotificationServer)

public:
    struct Recorded
    {
        uint id = 0;
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    explicit RecordingNotificationServer(QObject *parent = nullptr);
    ~RecordingNotificationServer() override;

    // False when the name or the object could not be registered (another daemon has them).
    [[nodiscard]] bool isRegistered() const { return m_registered; }
    [[nodiscard]] QList<Recorded> received() const { return m_received; }

    void click(uint id, const QString &actionKey = QStringLiteral("default"));
    // What GetCapabilities answers: "actions", "body" and "sound" unless set.
    void setCapabilities(const QStringList &capabilities) { m_capabilities = capabilities; }
    void close(uint id);

public Q_SLOTS:
    // The daemon's D-Bus methods.
    Q_SCRIPTABLE uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                             const QString &body, const QStringList &actions, const QVariantMap &hints,
                             int expireTimeout);
    Q_SCRIPTABLE QStringList GetCapabilities() const;
    Q_SCRIPTABLE QString GetServerInformation(QString &vendor, QString &version, QString &specVersion) const;
    Q_SCRIPTABLE void CloseNotification(uint id);

Q_SIGNALS:
    void notified();

private:
    void sendSignal(const QString &name, const QVariantList &arguments);

    QDBusConnection m_bus;
    bool m_registered = false;
    uint m_lastId = 0;
    QList<Recorded> m_received;
    QStringList m_capabilities{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
};
