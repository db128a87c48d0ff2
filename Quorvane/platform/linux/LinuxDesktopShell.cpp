/*
 * Answers the app's questions to the Linux desktop and adjusts its windows to it. The session bus
 * serves the diagnostic facts, through blocking calls, and the objects the factory methods hand to
 * their caller. Window changes depend on the Qt platform in use: keepOffTaskbar acts only on X11
 * and floatAsDialog only on Wayland, each returning early elsewhere.
 */
#include "platform/linux/LinuxDesktopShell.h"

#include "platform/UserFacingError.h"
#include "platform/linux/LinuxBundle.h"
#include "platform/linux/PortalColorScheme.h"
#include "platform/linux/SchemeHandler.h"
#include "platform/linux/SessionBusInstance.h"
#include "platform/linux/StatusNotifierWatch.h"
#include "platform/linux/SystemProxy.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QProcessEnvironment>
#include <QWindow>
#include <algorithm>
#include <array>
#include <malloc.h>
#include <xcb/xcb.h>

namespace {

// A helpdesk text must not hang on a desktop service that does not answer.
constexpr int askTimeoutMs = 2000;

// Blocks until the reply or the timeout. An error, a timeout and a missing service all give an
// empty list, so callers must check the size before they read an argument.
QList<QVariant> ask(const QString &service, const QString &path, const QString &interface, const QString &method,
                    const QList<QVariant> &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, askTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QList<QVariant>{};
}

// A round trip to the X server. The 0 asks it to create an atom it doesn't know yet, so
// XCB_ATOM_NONE comes back only when the request itself fails.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

// Asks the bus three times in a row, so services that don't answer can hold this up for 3 × 2 = 6
// seconds. A fact whose question fails keeps its default.
DesktopShell::Facts LinuxDesktopShell::describe(const QUrl &service) const
{
    Facts facts;
    const QFileInfo config(LinuxBundle().location() + QStringLiteral("/share/quorvane/config.json"));
    facts.configPath =
        config.absoluteFilePath() + (config.isSymLink() ? QStringLiteral(" → ") + config.symLinkTarget() : QString());
    facts.configFound = config.isFile();
    facts.proxy = service.isValid() ? SystemProxy::describe(service) : QStringLiteral("none (no service)");

    const QString notifications = QStringLiteral("org.freedesktop.Notifications");
    const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
    const QList<QVariant> server =
        ask(notifications, notificationsPath, notifications, QStringLiteral("GetServerInformation"));
    // The reply holds name, vendor, version and the specification's version, in that order; name
    // "dunst", vendor "knopwob" and version "1.9" read as "dunst 1.9 (knopwob)".
    if (server.size() >= 3)
        facts.notificationServer = server.at(0).toString() + QLatin1Char(' ') + server.at(2).toString()
            + QStringLiteral(" (") + server.at(1).toString() + QLatin1Char(')');
    const QList<QVariant> capabilities =
        ask(notifications, notificationsPath, notifications, QStringLiteral("GetCapabilities"));
    if (!capabilities.isEmpty())
        facts.notificationCapabilities = capabilities.first().toStringList();

    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    const QList<QVariant> host =
        ask(watcher, QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), {watcher, QStringLiteral("IsStatusNotifierHostRegistered")});
    // Properties.Get wraps its result in a D-Bus variant, which has to be unwrapped before
    // toBool(). No watcher on the bus counts as no host.
    facts.statusNotifierHost = !host.isEmpty() && host.first().value<QDBusVariant>().variant().toBool();

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString desktop = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    const QString session = environment.value(QStringLiteral("XDG_SESSION_TYPE"));
    facts.desktop = (desktop.isEmpty() ? QStringLiteral("unknown") : desktop) + QStringLiteral(" on ")
        + (session.isEmpty() ? QStringLiteral("an unknown session") : session);
    return facts;
}

std::unique_ptr<ColorScheme> LinuxDesktopShell::colorScheme()
{
    return std::make_unique<PortalColorScheme>(QDBusConnection::sessionBus());
}

std::unique_ptr<SingleInstance> LinuxDesktopShell::singleInstance()
{
    return std::make_unique<SessionBusInstance>(QDBusConnection::sessionBus());
}

std::unique_ptr<RunningInstance> LinuxDesktopShell::runningInstance()
{
    return std::make_unique<SessionBusRunningInstance>(QDBusConnection::sessionBus());
}

std::unique_ptr<SystemTray> LinuxDesktopShell::tray()
{
    // The flag is true only on X11 itself, not merely off Wayland: an offscreen platform gets
    // false.
    return std::make_unique<StatusNotifierWatch>(QDBusConnection::sessionBus(),
                                                 QGuiApplication::platformName() == QLatin1String("xcb"));
}

void LinuxDesktopShell::introduceToDesktop()
{
    // Failing to install the handler must not stop the app, so the error ends here. Other
    // exceptions pass through.
    try {
        SchemeHandler::install(QCoreApplication::applicationFilePath());
    } catch (const UserFacingError &) {
    }
}

void LinuxDesktopShell::keepOffTaskbar(QWindow &window)
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Once a window is mapped, its state belongs to the window manager, and writing the property
    // directly would no longer be the way to ask.
    if (!x11 || !x11->connection() || window.isVisible())
        return;
    xcb_connection_t *connection = x11->connection();
    // winId() creates the native window if there is none yet, so the property can be set before
    // the first show.
    const auto id = static_cast<xcb_window_t>(window.winId());

    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 2> skip = {internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                            internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || skip[0] == XCB_ATOM_NONE || skip[1] == XCB_ATOM_NONE)
        return;
    // Whatever states are there already stay; ours are added once.
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> current(
        xcb_get_property_reply(connection, cookie, nullptr), &free);
    QList<xcb_atom_t> states;
    // A window without the property answers with type none and format 0, and the list then starts
    // empty.
    if (current && current->format == 32 && current->type == XCB_ATOM_ATOM) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(current.get()));
        // The length is in bytes: 8 bytes are two atoms.
        states = QList<xcb_atom_t>(atoms, atoms + xcb_get_property_value_length(current.get()) / sizeof(xcb_atom_t));
    }
    for (const xcb_atom_t atom : skip) {
        if (!states.contains(atom))
            states.append(atom);
    }
    // Replacing writes the whole list, which is why the states already there were read first.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.constData());
    // xcb only queues requests; without the flush this one could reach the server after Qt's
    // request to map the window.
    xcb_flush(connection);
}

void LinuxDesktopShell::floatAsDialog(QWindow &window)
{
    if (!onWayland())
        return;
    // A window 360 wide with no minimum height gets the minimum 360×1 and the maximum width 360. A
    // larger minimum height is kept.
    window.setMinimumSize(QSize(window.width(), std::max(window.minimumHeight(), 1)));
    window.setMaximumWidth(window.width());
}

bool LinuxDesktopShell::popUpMenusFreely() const
{
    return !onWayland();
}

void LinuxDesktopShell::trimHeap()
{
    // Hands freed heap memory back to the kernel, with no padding kept at the top; glibc otherwise
    // holds on to much of it.
    malloc_trim(0);
}
