#include "platform/linux/LogindWorkspace.h"

#include "platform/linux/Browser.h"

LogindWorkspace::LogindWorkspace(const QDBusConnection &bus, QObject *parent)
    : Workspace(parent)
{
    // Matching on the service name: on the system bus anyone may send a signal with logind's
    // path and interface, only logind owns its name.
    QDBusConnection(bus).connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                 QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                                 this, SLOT(logindPrepareForSleep(bool)));
}

void LogindWorkspace::open(const QUrl &address)
{
    openInBrowser(address);
}

void LogindWorkspace::logindPrepareForSleep(bool start)
{
    if (start)
        Q_EMIT willSleep();
    else
        Q_EMIT didWake();
}
