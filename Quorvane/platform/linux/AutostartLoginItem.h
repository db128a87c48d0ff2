#pragma once

#include "platform/LoginItem.h"

// Launch at login as an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<identifier>.desktop.
// Enabled means the entry exists and is not hidden (desktops write Hidden=true when the user
// switches an entry off in their own settings).
class AutostartLoginItem final : public LoginItem
{
public:
    AutostartLoginItem();

    [[nodiscard]] bool enabled() const override;
    [[nodiscard]] std::optional<QString> setEnabled(bool on) override;

    // The Exec value that runs `program`: quoted and escaped only where desktop entries require.
    [[nodiscard]] static QString execValue(const QString &program);

private:
    [[nodiscard]] std::optional<QString> write() const;
    [[nodiscard]] std::optional<QString> remove() const;

    QString m_directory;
    QString m_path;
};
