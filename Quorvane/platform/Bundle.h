#pragma once

#include <QString>

// The installed application: its resources, identifier and version.
class Bundle
{
public:
    virtual ~Bundle() = default;
    // Full path of a resource file, or an empty text when the bundle has no such file.
    [[nodiscard]] virtual QString resourcePath(const QString &name) const = 0;
    [[nodiscard]] virtual QString identifier() const = 0;
    [[nodiscard]] virtual QString version() const = 0;
    // The bundle directory itself, the one an update replaces.
    [[nodiscard]] virtual QString location() const = 0;
};
