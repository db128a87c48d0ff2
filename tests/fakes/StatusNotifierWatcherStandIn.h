#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

// A tray host's StatusNotifierWatcher on the session bus, as a panel that shows tray items runs
// it: owns org.kde.StatusNotifierWatcher, says whether its host is registered, and records every
// item that registers with it. Like a real panel it has a connection of its own, and it answers
// from this thread's event loop: a blocking call to it from the same thread times out.
class StatusNotifierWatcherStandIn final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusNotifierWatcherStandIn)
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    struct Registration
    {
        QString sender; // the unique name of the connection that registered
        QString service; // what it named: a bus name or an object path
    };

    // `withHost`: the panel's host registered with the watcher before the watcher took its name.
    explicit StatusNotifierWatcherStandIn(bool withHost = true, QObject *parent = nullptr);
    ~StatusNotifierWatcherStandIn() override;

    // False when the name or the object could not be registered (another watcher has them).
    [[nodiscard]] bool isRegistered() const { return m_registered; }
    [[nodiscard]] QList<Registration> registrations() const { return m_registrations; }
    // How often someone read whether a host is registered.
    [[nodiscard]] int hostQuestions() const { return m_hostQuestions; }
    // The panel's host registers, later than the watcher appeared.
    void registerHost();

    [[nodiscard]] QStringList registeredItems() const;
    [[nodiscard]] bool isHostRegistered() const;
    [[nodiscard]] int protocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service);
    void RegisterStatusNotifierHost(const QString &service);

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    bool m_hostRegistered;
    mutable int m_hostQuestions = 0;
    QList<Registration> m_registrations;
};
