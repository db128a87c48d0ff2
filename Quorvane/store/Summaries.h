#pragma once

#include "model/StatusResponse.h"

#include <QList>
#include <QString>
#include <optional>

// The values the tray item and the panel show, derived from the last status document and the
// sign-in state. A Summary is worked out in one pass when either changes, and read from then on.
namespace Summaries {

using Status = std::optional<StatusResponse>;

struct Summary
{
    bool signedIn = false;
    bool hasStatus = false;
    // Every provider but the disabled and unconfigured ones, in document order.
    QList<Provider> monitored;
    QList<Provider> feedsDown;
    // Providers in state "incident": worst severity first, then most open items, then document order.
    QList<Provider> withIncidents;
    // The worst severity of each provider of withIncidents, in the same order.
    QList<Severity> incidentSeverities;
    std::optional<Severity> worst;
    qint64 openCount = 0;
    QString menuBarSymbol;

    [[nodiscard]] static Summary of(const Status &status, bool signedIn);
};

[[nodiscard]] QList<Provider> monitored(const Status &status);
[[nodiscard]] QList<Provider> feedsDown(const Status &status);
[[nodiscard]] QList<Provider> withIncidents(const Status &status);
[[nodiscard]] std::optional<Severity> worst(const Status &status);
[[nodiscard]] qint64 openCount(const Status &status);
[[nodiscard]] QString menuBarSymbol(const Status &status, bool signedIn);

} // namespace Summaries
