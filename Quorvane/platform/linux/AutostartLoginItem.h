#pragma once

#include "platform/LoginItem.h"

// Launch at login as an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<identifier>.desktop.
// Enabled is what the desktop will do at the next login: the user's entry where there is one,
// else an administrator's of the same name in a system folder ($XDG_CONFIG_DIRS/autostart, such
// as /etc/xdg/autostart); either starts us unless it is hidden. Switching off where a system
// entry would start us writes the user's entry with Hidden=true, which overrides it.
class AutostartLoginItem final : public LoginItem
{
public:
    AutostartLoginItem();

    [[nodiscard]] bool enabled() const override;
    [[nodiscard]] std::optional<QString> setEnabled(bool on) override;

    // The Exec value that runs `program`: quoted and escaped only where desktop entries require.
    [[nodiscard]] static QString execValue(const QString &program);

private:
    [[nodiscard]] std::optional<QString> systemEntry() const;
    [[nodiscard]] std::optional<QString> write(bool hidden) const;
    [[nodiscard]] std::optional<QString> remove() const;

    QString m_directory;
    QString m_path;
};
