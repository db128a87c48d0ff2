#pragma once

#include "platform/Bundle.h"
#include "platform/CodeSigning.h"
#include "platform/ColorScheme.h"
#include "platform/Http.h"
#include "platform/ItemReplacer.h"
#include "platform/Keychain.h"
#include "platform/KeychainWatch.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/RefreshLock.h"
#include "platform/SingleInstance.h"
#include "platform/SystemTray.h"
#include "platform/WebAuthSession.h"
#include "platform/Workspace.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QWindow;

// Everything the application reaches outside the process. The application and its commands
// build the desktop's own services; tests hand in their own.
struct Platform
{
    std::shared_ptr<Keychain> keychain;
    std::shared_ptr<KeychainWatch> keychainWatch; // may be absent: then no one else signs out
    std::shared_ptr<RefreshLock> refreshLock; // may be absent: then no other process refreshes
    std::shared_ptr<Http> http;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<Bundle> bundle;
    std::shared_ptr<NotificationCenter> notifications;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<LoginItem> loginItem;
    std::shared_ptr<WebAuthSession> webAuth;
    std::shared_ptr<CodeSigning> codeSigning;
    std::shared_ptr<ItemReplacer> replacer;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // The Linux desktop: the Secret Service, one HTTP client, QSettings, the install directory,
    // org.freedesktop.Notifications and logind on D-Bus, an XDG autostart entry, the user's
    // browser for sign-in.
    [[nodiscard]] static Platform desktop();
    // What a helpdesk asks about the desktop around the application, for the diagnostics text.
    struct DesktopFacts
    {
        QString configPath; // where the bundle's config.json is looked up, and where a link there leads
        bool configFound = false;
        QString proxy; // the proxy used for `service`, without credentials
        std::optional<QString> notificationServer; // name, vendor and version; nothing when none answers
        QStringList notificationCapabilities;
        bool statusNotifierHost = false;
        QString desktop; // the desktop and session type
    };
    [[nodiscard]] static DesktopFacts describeDesktop(const QUrl &service);
    // The second process the browser's redirect starts gives the address to the process waiting
    // for it; false when no sign-in is waiting.
    [[nodiscard]] static bool handOverCallback(const QUrl &callback);
    // The desktop portal's light or dark preference, which only the tray application follows:
    // the commands never start a portal.
    [[nodiscard]] static std::unique_ptr<ColorScheme> desktopColorScheme();
    // The claim to be the session's one tray application, on the session bus.
    [[nodiscard]] static std::unique_ptr<SingleInstance> desktopInstance();
    // The session's tray application as the commands follow it, on the session bus.
    [[nodiscard]] static std::unique_ptr<RunningInstance> runningInstance();
    // Makes the running bundle known to the desktop under the app's identifier: where no package
    // brings it, the user's desktop entry with the bundle's icon, which also handles the sign-in's
    // addresses. One that can't be written is left as it is: the sign-in says why when it needs it.
    static void introduceToDesktop();
    // Keeps a window that belongs to the tray icon out of the taskbar and the pager; called
    // before each show of it.
    static void keepOffTaskbar(QWindow &window);
    // Lets a Wayland compositor place a window that belongs to the tray icon as a small dialog of
    // its present width, where a tiling one would fill the screen with it; called before each
    // show of it.
    static void floatAsDialog(QWindow &window);
    // Whether a menu of the tray icon's, with no window of ours under it, pops up where it is
    // asked to; where it doesn't, the panel that holds the same menu shows instead.
    [[nodiscard]] static bool popUpMenusFreely();
    // The desktop's tray: tells when a tray icon made now would show.
    [[nodiscard]] static std::unique_ptr<SystemTray> desktopTray();
    // Hands the heap's free pages back to the system: freed memory otherwise stays with the
    // process for its next allocations.
    static void trimHeap();
};
