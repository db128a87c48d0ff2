#include "store/IncidentChanges.h"

#include <algorithm>
#include <vector>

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
    // Sorted by key once, a poll's incidents are told apart and compared with the known ones in
    // one walk along both, where a lookup each would compare keys tens of times per incident.
    struct Entry
    {
        QString key;
        qsizetype index; // into current
    };
    std::vector<Entry> sorted;
    sorted.reserve(std::size_t(current.size()));
    for (qsizetype i = 0; i < current.size(); ++i)
        sorted.push_back(Entry{incidentKey(current.at(i)), i});
    // Stable, so the first of an incident listed twice is the one kept.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });
    sorted.erase(
        std::unique(sorted.begin(), sorted.end(), [](const Entry &a, const Entry &b) { return a.key == b.key; }),
        sorted.end());
    for (const Entry &entry : sorted)
        changes.known.insert(changes.known.cend(), entry.key, current.at(entry.index));
    if (!known)
        return changes;

    // A document can open or close thousands at once, so the changes are listed first and only
    // the notifications that are shown are written.
    std::vector<bool> isNew(std::size_t(current.size()), false);
    QList<const ActiveIncident *> resolutions;
    auto was = known->cbegin();
    for (const Entry &entry : sorted) {
        for (; was != known->cend() && was.key() < entry.key; ++was) {
            if (notifyResolved && severityFromText(was->severity) >= floor)
                resolutions.append(&*was);
        }
        if (was != known->cend() && was.key() == entry.key)
            ++was;
        else
            isNew[std::size_t(entry.index)] = true;
    }
    for (; was != known->cend(); ++was) {
        if (notifyResolved && severityFromText(was->severity) >= floor)
            resolutions.append(&*was);
    }

    struct Opened
    {
        const ActiveIncident *incident;
        Severity severity;
    };
    QList<Opened> opens;
    for (qsizetype i = 0; i < current.size(); ++i) {
        if (!isNew[std::size_t(i)])
            continue;
        const Severity severity = severityFromText(current.at(i).severity);
        if (severity >= floor)
            opens.append(Opened{&current.at(i), severity});
    }
    // The critical ones first, so they are the ones shown one by one.
    std::stable_partition(opens.begin(), opens.end(), [](const Opened &o) { return o.severity == Severity::critical; });

    const qsizetype total = opens.size() + resolutions.size();
    const qsizetype shown = total > maxNotificationsPerPoll ? maxNotificationsPerPoll - 1 : total;
    for (qsizetype i = 0; i < shown; ++i) {
        changes.notifications.append(i < opens.size() ? opened(*opens.at(i).incident, opens.at(i).severity)
                                                      : resolved(*resolutions.at(i - opens.size())));
    }
    if (total > shown) {
        const qsizetype newLeft = std::max<qsizetype>(opens.size() - shown, 0);
        const qsizetype resolvedLeft = total - shown - newLeft;
        changes.notifications.append(Notification{
            QString(), QStringLiteral("%1 more incident changes").arg(newLeft + resolvedLeft),
            QStringLiteral("%1 new and %2 resolved. Open Quorvane to see them all.").arg(newLeft).arg(resolvedLeft),
            QStringLiteral("incidents"), QVariantMap()});
    }
    return changes;
}
