#include "store/IncidentChanges.h"

namespace {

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
    if (notifyResolved) {
        for (const ActiveIncident &incident : *known) {
            if (!changes.known.contains(incidentKey(incident)) && severityFromText(incident.severity) >= floor)
                changes.notifications.append(resolved(incident));
        }
    }
    return changes;
}
