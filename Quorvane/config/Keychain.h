#pragma once

#include <QString>
#include <optional>

// Texts kept in the desktop's secret store under a short key, all under the service
// "QuorvaneCloud". Every call goes to the store; nothing is cached. Failures are silent: a
// failed read looks like a missing item, a failed write leaves no item.
namespace Keychain {

[[nodiscard]] std::optional<QString> get(const QString &key);
void set(const QString &value, const QString &key);
void remove(const QString &key);

} // namespace Keychain
