#pragma once

#include "config/AppConfig.h"
#include "platform/Bundle.h"

#include <QString>
#include <optional>

// What the bundle's "config.json" says, read once at start-up by the application and its
// commands and handed to the store.
struct Configuration
{
    // Nothing when the file is missing or its keys don't decode.
    std::optional<AppConfig> app;
    // The identity-provider origin.
    QString authority;
    // Without `app`, the one line that tells the user what to do.
    QString missing;

    [[nodiscard]] static Configuration read(const Bundle &bundle);
    // The line for a bundle whose file is missing, or `present` but unreadable. A reinstall
    // brings a bundle's own file back; a system package ships none, since the file is the
    // organisation's, so there the line names the file expected and who provides it.
    [[nodiscard]] static QString missingText(const Bundle &bundle, bool present, bool systemPackage);
};
