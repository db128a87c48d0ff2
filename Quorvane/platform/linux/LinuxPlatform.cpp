/*
 * Chooses the Linux implementation behind each of the platform's interfaces and sets up the
 * process's heap. Platform::desktop() builds them all in one go and returns them in shared
 * pointers, so whoever copies the Platform shares the same objects.
 */
#include "platform/Platform.h"

#include "platform/linux/ReleaseAnchor.h"

#include "platform/linux/AutostartLoginItem.h"
#include "platform/linux/BrowserAuthSession.h"
#include "platform/linux/Ed25519CodeSigning.h"
#include "platform/linux/FileRefreshLock.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/JsonPreferences.h"
#include "platform/linux/LinuxBundle.h"
#include "platform/linux/LinuxDesktopShell.h"
#include "platform/linux/LogindWorkspace.h"
#include "platform/linux/NetworkHttp.h"
#include "platform/linux/RenameExchange.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "platform/linux/SecretServiceWatch.h"

#include <QDBusConnection>
#include <malloc.h>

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
    // Needs platform.bundle, so the bundle must be set before this: its location is the install
    // root handed to the code signing.
    platform.codeSigning =
        std::make_shared<Ed25519CodeSigning>(QByteArray(BuildSettings::releaseAnchor), platform.bundle->location());
    platform.replacer = std::make_shared<RenameExchange>();
    platform.shell = std::make_shared<LinuxDesktopShell>();
    return platform;
}

bool Platform::handOverCallback(const QUrl &callback)
{
    return BrowserAuthSession::handOver(callback);
}

// Limits glibc to one malloc arena, so all threads allocate from the same heap instead of each
// growing its own. Belongs before other threads start, since the limit doesn't remove arenas that
// already exist.
void Platform::shareOneHeap()
{
    mallopt(M_ARENA_MAX, 1);
}
