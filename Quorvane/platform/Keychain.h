#pragma once

#include <QString>
#include <optional>

// Texts kept in the desktop's credential store under a short key, all under the service
// "QuorvaneCloud". Every call goes to the store; nothing is cached. Failures are silent: a
// failed read looks like a missing item, a failed write leaves no item.
class Keychain
{
public:
    virtual ~Keychain() = default;
    [[nodiscard]] virtual std::optional<QString> get(const QString &key) const = 0;
    virtual void set(const QString &value, const QString &key) = 0;
    virtual void remove(const QString &key) = 0;
};
