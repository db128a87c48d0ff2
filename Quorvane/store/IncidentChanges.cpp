#include "store/IncidentChanges.h"

#include <algorithm>
#include <utility>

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
    QList<std::pair<QString, const ActiveIncident *>> appeared;
    for (const ActiveIncident &incident : current) {
        QString key = incidentKey(incident);
        if (changes.known.contains(key))
            continue;
        changes.known.insert(key, incident);
        appeared.append({std::move(key), &incident});
    }
    if (!known)
        return changes;

    // A document can open or close thousands at once, so the changes are listed first and only
    // the notifications that are shown are written.
    struct Opened
    {
        const ActiveIncident *incident;
        Severity severity;
    };
    QList<Opened> opens;
    for (const auto &[key, incident] : std::as_const(appeared)) {
        const Severity severity = severityFromText(incident->severity);
        if (severity >= floor && !known->contains(key))
            opens.append(Opened{incident, severity});
    }
    // The critical ones first, so they are the ones shown one by one.
    std::stable_partition(opens.begin(), opens.end(), [](const Opened &o) { return o.severity == Severity::critical; });
    QList<const ActiveIncident *> resolutions;
    if (notifyResolved) {
        for (auto entry = known->cbegin(); entry != known->cend(); ++entry) {
            if (severityFromText(entry->severity) >= floor && !changes.known.contains(entry.key()))
                resolutions.append(&*entry);
        }
    }

    const qsizetype total = opens.size() + resolutions.size();
    const qsizetype shown = total > maxNotificationsPerPoll ? maxNotificationsPerPoll - 1 : total;
    for (qsizetype i = 0; i < shown; ++i) {
        changes.notifications.append(i < opens.size() ? opened(*opens.at(i).incident, opens.at(i).severity)
                                                      : resolved(*resolutions.at(i - opens.size())));
    }
    if (total > shown) {
        const qsizetype newLeft = std::max<qsizetype>(opens.size() - shown, 0);
        const qsizetype resolvedLeft = total - shown - newLeft;
        changes.notifications.append(
            Notification{QString(), QStringLiteral("%1 more incident changes").arg(newLeft + resolvedLeft),
                         QStringLiteral("%1 new and %2 resolved. Open Quorvane to see them all.").arg(newLeft).arg(resolvedLeft),
                         QStringLiteral("incidents"), QVariantMap()});
    }
    return changes;
}
