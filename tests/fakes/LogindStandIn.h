#pragma once

#include <QDBusConnection>

// Plays logind on the session bus, with a connection of its own: owns org.freedesktop.login1
// and announces the machine going to sleep and waking up with PrepareForSleep.
class LogindStandIn final
{
public:
    LogindStandIn();
    ~LogindStandIn();
    Q_DISABLE_COPY_MOVE(LogindStandIn)

    // False when the name is owned already.
    [[nodiscard]] bool isRegistered() const { return m_registered; }

    // true: about to sleep; false: awake again.
    void prepareForSleep(bool start);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};
