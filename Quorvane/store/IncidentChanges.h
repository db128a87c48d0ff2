#pragma once

#include "model/Severity.h"
#include "model/StatusResponse.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

[[nodiscard]] QString incidentKey(const ActiveIncident &incident);

// The incidents of one poll, each once (as first listed), in the order of their keys
// (incidentKey()). They stay in the poll's own list, shared with its document, so remembering a
// poll of thousands takes one index for each.
class KnownIncidents
{
public:
    KnownIncidents() = default;
    explicit KnownIncidents(QList<ActiveIncident> incidents);

    [[nodiscard]] qsizetype size() const { return qsizetype(m_order.size()); }
    [[nodiscard]] bool isEmpty() const { return m_order.empty(); }
    // The i-th in key order, and where the poll listed it.
    [[nodiscard]] const ActiveIncident &at(qsizetype i) const { return m_incidents.at(listed(i)); }
    [[nodiscard]] qsizetype listed(qsizetype i) const { return m_order[std::size_t(i)]; }
    [[nodiscard]] QStringList keys() const;

private:
    QList<ActiveIncident> m_incidents;
    std::vector<qsizetype> m_order;
};

// What one poll's active incidents change, worked out without side effects. Incidents are told
// apart by provider and id; one listed twice in a poll counts once.
//
//   nothing known yet (the first poll)  -> remember them all, say nothing
//   new, at or above the floor          -> "🔴 <provider> — <Severity> incident" ("🚨" when critical)
//   gone, at or above the floor         -> "✅ <provider> — Resolved", when resolutions are wanted
//   more than five of these             -> the first four, critical first, and one summary
struct IncidentChanges
{
    // What to remember for the next poll.
    KnownIncidents known;
    // In posting order, new incidents first. Each gets its own identifier when it is posted.
    QList<Notification> notifications;
};

[[nodiscard]] IncidentChanges incidentChanges(const std::optional<KnownIncidents> &known,
                                              const QList<ActiveIncident> &current, Severity floor,
                                              bool notifyResolved);
