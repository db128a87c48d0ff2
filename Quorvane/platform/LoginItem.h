#pragma once

#include <QString>
#include <optional>

// The registration that starts Quorvane when the user logs in.
class LoginItem
{
public:
    virtual ~LoginItem() = default;
    [[nodiscard]] virtual bool enabled() const = 0;
    // Registers or unregisters; gives the failure's description when that fails.
    [[nodiscard]] virtual std::optional<QString> setEnabled(bool on) = 0;
};
