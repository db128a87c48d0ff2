#include "platform/Platform.h"

#include "platform/linux/AutostartLoginItem.h"
#include "platform/linux/BrowserAuthSession.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/JsonPreferences.h"
#include "platform/linux/LinuxBundle.h"
#include "platform/linux/LogindWorkspace.h"

Platform Platform::desktop()
{
    Platform platform;
    platform.preferences = std::make_shared<JsonPreferences>();
    platform.bundle = std::make_shared<LinuxBundle>();
    platform.notifications = std::make_shared<FreedesktopNotifications>(QDBusConnection::sessionBus());
    platform.workspace = std::make_shared<LogindWorkspace>(QDBusConnection::systemBus());
    platform.loginItem = std::make_shared<AutostartLoginItem>();
    platform.webAuth = std::make_shared<BrowserAuthSession>();
    return platform;
}
