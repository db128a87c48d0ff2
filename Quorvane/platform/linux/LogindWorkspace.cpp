#include "platform/linux/LogindWorkspace.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>

LogindWorkspace::LogindWorkspace(const QDBusConnection &bus, QObject *parent)
    : Workspace(parent)
{
    // Matching on the service name: on the system bus anyone may send a signal with logind's
    // path and interface, only logind owns its name.
    QDBusConnection(bus).connect(QStringLiteral("org.freedesktop.login1"),
                                 QStringLiteral("/org/freedesktop/login1"),
                                 QStringLiteral("org.freedesktop.login1.Manager"),
                                 QStringLiteral("PrepareForSleep"), this,
                                 SLOT(logindPrepareForSleep(bool)));
}

void LogindWorkspace::open(const QUrl &address)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QDesktopServices::openUrl(address);
        return;
    }
    // Without a display (terminal commands, the offscreen platform) QDesktopServices does
    // nothing, so start the browser ourselves.
    const QString browser = qEnvironmentVariable("BROWSER");
    QProcess::startDetached(browser.isEmpty() ? QStringLiteral("xdg-open") : browser,
                            {address.toString(QUrl::FullyEncoded)});
}

void LogindWorkspace::logindPrepareForSleep(bool start)
{
    if (start)
        Q_EMIT willSleep();
    else
        Q_EMIT didWake();
}
