#pragma once

#include "model/Severity.h"
#include "model/StatusResponse.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// What one poll's active incidents change, worked out without side effects. Incidents are told
// apart by provider and id; one listed twice in a poll counts once.
//
//   nothing known yet (the first poll)  -> remember them all, say nothing
//   new, at or above the floor          -> "🔴 <provider> — <Severity> incident" ("🚨" when critical)
//   gone, at or above the floor         -> "✅ <provider> — Resolved", when resolutions are wanted
//   more than five of these             -> the first four, critical first, and one summary
struct IncidentChanges
{
    // What to remember for the next poll, by incidentKey().
    QMap<QString, ActiveIncident> known;
    // In posting order, new incidents first. Each gets its own identifier when it is posted.
    QList<Notification> notifications;
};

[[nodiscard]] QString incidentKey(const ActiveIncident &incident);

[[nodiscard]] IncidentChanges incidentChanges(const std::optional<QMap<QString, ActiveIncident>> &known,
                                              const QList<ActiveIncident> &current, Severity floor,
                                              bool notifyResolved);
