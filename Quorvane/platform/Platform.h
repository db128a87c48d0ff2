#pragma once

#include "platform/Bundle.h"
#include "platform/CodeSigning.h"
#include "platform/DesktopShell.h"
#include "platform/Http.h"
#include "platform/ItemReplacer.h"
#include "platform/Keychain.h"
#include "platform/KeychainWatch.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/RefreshLock.h"
#include "platform/WebAuthSession.h"
#include "platform/Workspace.h"

#include <QDateTime>
#include <QUrl>
#include <functional>
#include <memory>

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
    std::shared_ptr<DesktopShell> shell;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // The Linux desktop: the Secret Service, one HTTP client, QSettings, the install directory,
    // org.freedesktop.Notifications and logind on D-Bus, an XDG autostart entry, the user's
    // browser for sign-in, and its shell. Static, as it is what composes everything else.
    [[nodiscard]] static Platform desktop();
    // The second process the browser's redirect starts gives the address to the process waiting
    // for it; false when no sign-in is waiting. Static: that short-lived process hands the
    // address over and ends, and composes nothing of the desktop for it.
    [[nodiscard]] static bool handOverCallback(const QUrl &callback);
    // Called before any thread starts: every thread allocates from one heap, so the trim after a
    // refresh reaches all freed memory, and memory one thread freed serves the next allocation
    // of any other instead of staying scattered in that thread's own heap.
    static void shareOneHeap();
};
