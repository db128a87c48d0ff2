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

    [[nodiscard]] static Configuration read(const Bundle &bundle);
};
