#pragma once

#include "platform/ColorScheme.h"
#include "platform/SingleInstance.h"
#include "platform/SystemTray.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QWindow;

// The desktop around the tray application: its tray, its colour scheme, the session's one tray
// app, the hints its windows need and what a helpdesk asks about it. The application and the
// commands reach these through the one instance their platform carries, so tests hand in their own.
class DesktopShell
{
public:
    virtual ~DesktopShell() = default;

    // What a helpdesk asks about the desktop around the application, for the diagnostics text.
    struct Facts
    {
        QString configPath; // where the bundle's config.json is looked up, and where a link there leads
        bool configFound = false;
        QString proxy; // the proxy used for `service`, without credentials
        std::optional<QString> notificationServer; // name, vendor and version; nothing when none answers
        QStringList notificationCapabilities;
        bool statusNotifierHost = false;
        QString desktop; // the desktop and session type
    };
    [[nodiscard]] virtual Facts describe(const QUrl &service) const = 0;

    // The desktop's light or dark preference, which only the tray application follows: the
    // commands never ask for it.
    [[nodiscard]] virtual std::unique_ptr<ColorScheme> colorScheme() = 0;
    // The claim to be the session's one tray application.
    [[nodiscard]] virtual std::unique_ptr<SingleInstance> singleInstance() = 0;
    // The session's tray application as the commands follow it.
    [[nodiscard]] virtual std::unique_ptr<RunningInstance> runningInstance() = 0;
    // The desktop's tray: tells when a tray icon made now would show.
    [[nodiscard]] virtual std::unique_ptr<SystemTray> tray() = 0;

    // Makes the running bundle known to the desktop under the app's identifier: where no package
    // brings it, the user's desktop entry with the bundle's icon, which also handles the sign-in's
    // addresses. One that can't be written is left as it is: the sign-in says why when it needs it.
    virtual void introduceToDesktop() = 0;
    // Keeps a window that belongs to the tray icon out of the taskbar and the pager; called
    // before each show of it.
    virtual void keepOffTaskbar(QWindow &window) = 0;
    // Lets a compositor that places windows itself show a window that belongs to the tray icon
    // as a small dialog of its present width, where a tiling one would fill the screen with it;
    // called before each show of it.
    virtual void floatAsDialog(QWindow &window) = 0;
    // Whether a menu of the tray icon's, with no window of ours under it, pops up where it is
    // asked to; where it doesn't, the panel that holds the same menu shows instead.
    [[nodiscard]] virtual bool popUpMenusFreely() const = 0;
    // Hands the heap's free pages back to the system: freed memory otherwise stays with the
    // process for its next allocations.
    virtual void trimHeap() = 0;
};
