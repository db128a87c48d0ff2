#include "platform/Platform.h"
#include "platform/UserFacingError.h"

#include "platform/linux/ReleaseAnchor.h"

#include "platform/linux/AutostartLoginItem.h"
#include "platform/linux/BrowserAuthSession.h"
#include "platform/linux/DialogPlacement.h"
#include "platform/linux/Ed25519CodeSigning.h"
#include "platform/linux/FileRefreshLock.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/JsonPreferences.h"
#include "platform/linux/LinuxBundle.h"
#include "platform/linux/LogindWorkspace.h"
#include "platform/linux/NetworkHttp.h"
#include "platform/linux/PortalColorScheme.h"
#include "platform/linux/RenameExchange.h"
#include "platform/linux/SchemeHandler.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "platform/linux/SecretServiceWatch.h"
#include "platform/linux/SessionBusInstance.h"
#include "platform/linux/StatusNotifierWatch.h"
#include "platform/linux/SystemProxy.h"
#include "platform/linux/TaskbarHints.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcessEnvironment>

#include <malloc.h>

namespace {

// A helpdesk text must not hang on a desktop service that does not answer.
constexpr int askTimeoutMs = 2000;

QList<QVariant> ask(const QString &service, const QString &path, const QString &interface, const QString &method,
                    const QList<QVariant> &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, askTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QList<QVariant>{};
}

} // namespace

Platform Platform::desktop()
{
    Platform platform;
    platform.keychain = std::make_shared<SecretServiceKeychain>();
    platform.keychainWatch = std::make_shared<SecretServiceWatch>(QDBusConnection::sessionBus());
    platform.refreshLock = std::make_shared<FileRefreshLock>();
    platform.http = std::make_shared<NetworkHttp>();
    platform.preferences = std::make_shared<JsonPreferences>();
    platform.bundle = std::make_shared<LinuxBundle>();
    platform.notifications = std::make_shared<FreedesktopNotifications>(QDBusConnection::sessionBus());
    platform.workspace = std::make_shared<LogindWorkspace>(QDBusConnection::systemBus());
    platform.loginItem = std::make_shared<AutostartLoginItem>();
    platform.webAuth = std::make_shared<BrowserAuthSession>();
    platform.codeSigning = std::make_shared<Ed25519CodeSigning>(QByteArray(BuildSettings::releaseAnchor),
                                                                platform.bundle->location());
    platform.replacer = std::make_shared<RenameExchange>();
    return platform;
}

Platform::DesktopFacts Platform::describeDesktop(const QUrl &service)
{
    DesktopFacts facts;
    const QFileInfo config(LinuxBundle().location() + QStringLiteral("/share/quorvane/config.json"));
    facts.configPath = config.absoluteFilePath()
        + (config.isSymLink() ? QStringLiteral(" → ") + config.symLinkTarget() : QString());
    facts.configFound = config.isFile();
    facts.proxy = service.isValid() ? SystemProxy::describe(service) : QStringLiteral("none (no service)");

    const QString notifications = QStringLiteral("org.freedesktop.Notifications");
    const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
    const QList<QVariant> server = ask(notifications, notificationsPath, notifications, QStringLiteral("GetServerInformation"));
    if (server.size() >= 3)
        facts.notificationServer = server.at(0).toString() + QLatin1Char(' ') + server.at(2).toString()
            + QStringLiteral(" (") + server.at(1).toString() + QLatin1Char(')');
    const QList<QVariant> capabilities = ask(notifications, notificationsPath, notifications, QStringLiteral("GetCapabilities"));
    if (!capabilities.isEmpty())
        facts.notificationCapabilities = capabilities.first().toStringList();

    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    const QList<QVariant> host = ask(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                     {watcher, QStringLiteral("IsStatusNotifierHostRegistered")});
    facts.statusNotifierHost = !host.isEmpty() && host.first().value<QDBusVariant>().variant().toBool();

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString desktop = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    const QString session = environment.value(QStringLiteral("XDG_SESSION_TYPE"));
    facts.desktop = (desktop.isEmpty() ? QStringLiteral("unknown") : desktop) + QStringLiteral(" on ")
        + (session.isEmpty() ? QStringLiteral("an unknown session") : session);
    return facts;
}

bool Platform::handOverCallback(const QUrl &callback)
{
    return BrowserAuthSession::handOver(callback);
}

std::unique_ptr<ColorScheme> Platform::desktopColorScheme()
{
    return std::make_unique<PortalColorScheme>(QDBusConnection::sessionBus());
}

void Platform::introduceToDesktop()
{
    try {
        SchemeHandler::install(QCoreApplication::applicationFilePath());
    } catch (const UserFacingError &) {
    }
}

std::unique_ptr<SingleInstance> Platform::desktopInstance()
{
    return std::make_unique<SessionBusInstance>(QDBusConnection::sessionBus());
}

std::unique_ptr<RunningInstance> Platform::runningInstance()
{
    return std::make_unique<SessionBusRunningInstance>(QDBusConnection::sessionBus());
}

void Platform::keepOffTaskbar(QWindow &window)
{
    ::keepOffTaskbar(window);
}

void Platform::floatAsDialog(QWindow &window)
{
    ::floatAsDialog(window);
}

bool Platform::popUpMenusFreely()
{
    return ::popUpMenusFreely();
}

void Platform::trimHeap()
{
    malloc_trim(0);
}

std::unique_ptr<SystemTray> Platform::desktopTray()
{
    return std::make_unique<StatusNotifierWatch>(QDBusConnection::sessionBus(),
                                                 QGuiApplication::platformName() == QLatin1String("xcb"));
}
