#include "platform/linux/Browser.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>

bool openInBrowser(const QUrl &address)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QGuiApplication::platformName() != QLatin1String("offscreen"))
        return QDesktopServices::openUrl(address);
    const QString browser = qEnvironmentVariable("BROWSER");
    return QProcess::startDetached(browser.isEmpty() ? QStringLiteral("xdg-open") : browser,
                                   {address.toString(QUrl::FullyEncoded)});
}
