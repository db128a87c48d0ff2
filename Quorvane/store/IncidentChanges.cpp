#include "store/IncidentChanges.h"

#include <algorithm>

namespace {

// One document can open or close thousands of incidents; past this many notifications, the
// rest are counted in one summary instead of flooding the desktop.
constexpr qsizetype maxNotificationsPerPoll = 5;

QVariantMap urlInfo(const std::optional<QString> &url)
{
    return url ? QVariantMap{{QStringLiteral("url"), *url}} : QVariantMap();
}

Notification opened(const ActiveIncident &incident, Severity severity)
{
    const bool critical = severity == Severity::critical;
    return Notification{QString(),
                        (critical ? QStringLiteral("🚨") : QStringLiteral("🔴")) + QLatin1Char(' ') + incident.provider
                            + QStringLiteral(" — ") + label(severity) + QStringLiteral(" incident"),
                        incident.title, critical ? QStringLiteral("critical") : QStringLiteral("incidents"),
                        urlInfo(incident.url)};
}

Notification resolved(const ActiveIncident &incident)
{
    return Notification{QString(), QStringLiteral("✅ ") + incident.provider + QStringLiteral(" — Resolved"),
                        incident.title, QStringLiteral("incidents"), urlInfo(incident.url)};
}

} // namespace

QString incidentKey(const ActiveIncident &incident)
{
    return incident.provider + QLatin1Char('|') + incident.id;
}

IncidentChanges incidentChanges(const std::optional<QMap<QString, ActiveIncident>> &known,
                                const QList<ActiveIncident> &current, Severity floor, bool notifyResolved)
{
    IncidentChanges changes;
    QList<ActiveIncident> appeared;
    for (const ActiveIncident &incident : current) {
        const QString key = incidentKey(incident);
        if (changes.known.contains(key))
            continue;
        changes.known.insert(key, incident);
        appeared.append(incident);
    }
    if (!known)
        return changes;

    for (const ActiveIncident &incident : std::as_const(appeared)) {
        const Severity severity = severityFromText(incident.severity);
        if (!known->contains(incidentKey(incident)) && severity >= floor)
            changes.notifications.append(opened(incident, severity));
    }
    const qsizetype newCount = changes.notifications.size();
    // The critical ones first, so they are the ones shown one by one.
    std::stable_sort(changes.notifications.begin(), changes.notifications.end(),
                     [](const Notification &a, const Notification &b) {
                         return a.threadIdentifier == QLatin1String("critical")
                             && b.threadIdentifier != QLatin1String("critical");
                     });
    if (notifyResolved) {
        for (const ActiveIncident &incident : *known) {
            if (!changes.known.contains(incidentKey(incident)) && severityFromText(incident.severity) >= floor)
                changes.notifications.append(resolved(incident));
        }
    }

    if (changes.notifications.size() > maxNotificationsPerPoll) {
        const qsizetype shown = maxNotificationsPerPoll - 1;
        const qsizetype newLeft = std::max<qsizetype>(newCount - shown, 0);
        const qsizetype resolvedLeft = changes.notifications.size() - shown - newLeft;
        changes.notifications.resize(shown);
        changes.notifications.append(
            Notification{QString(), QStringLiteral("%1 more incident changes").arg(newLeft + resolvedLeft),
                         QStringLiteral("%1 new and %2 resolved. Open Quorvane to see them all.").arg(newLeft).arg(resolvedLeft),
                         QStringLiteral("incidents"), QVariantMap()});
    }
    return changes;
}
