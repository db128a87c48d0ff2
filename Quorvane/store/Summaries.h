#pragma once

#include "model/StatusResponse.h"

#include <QList>
#include <QString>
#include <optional>

// The values the tray item and the panel show, derived afresh from the last status document
// and the sign-in state. Nothing here is cached.
namespace Summaries {

using Status = std::optional<StatusResponse>;

// Every provider but the disabled and unconfigured ones, in document order.
[[nodiscard]] QList<Provider> monitored(const Status &status);
[[nodiscard]] QList<Provider> feedsDown(const Status &status);
// Providers in state "incident": worst severity first, then most open items, then document order.
[[nodiscard]] QList<Provider> withIncidents(const Status &status);
[[nodiscard]] std::optional<Severity> worst(const Status &status);
[[nodiscard]] qint64 openCount(const Status &status);
[[nodiscard]] QString menuBarSymbol(const Status &status, bool signedIn);

} // namespace Summaries
