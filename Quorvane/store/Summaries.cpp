/*
 * Boils a status document and the sign-in flag down to the lists, counts and symbol the interface
 * shows. Summary::of does all the work in one walk over the providers followed by a sort; the free
 * functions each build a whole Summary and return one field of it. Those that pass true for the
 * sign-in do so because their field doesn't depend on it.
 */
#include "store/Summaries.h"

#include <algorithm>
#include <vector>

namespace Summaries {

namespace {

// The order of the checks ranks the cases: no sign-in or no document first, then incidents, and
// feeds that are down only when there is no incident.
QString symbolFor(const Summary &summary)
{
    if (!summary.signedIn || !summary.hasStatus)
        return QStringLiteral("icloud.slash");
    if (!summary.worst)
        return summary.feedsDown.isEmpty() ? QStringLiteral("checkmark.icloud") : QStringLiteral("icloud.slash");
    switch (*summary.worst) {
    case Severity::critical:
        return QStringLiteral("xmark.icloud.fill");
    case Severity::major:
        return QStringLiteral("exclamationmark.icloud.fill");
    case Severity::minor:
    case Severity::info:
        return QStringLiteral("exclamationmark.icloud");
    }
    // A severity without a case above would be undefined behaviour here, so a new one needs its
    // own.
    Q_UNREACHABLE();
}

} // namespace

Summary Summary::of(const Status &status, bool signedIn)
{
    Summary summary;
    summary.signedIn = signedIn;
    summary.hasStatus = status.has_value();
    if (status) {
        struct Ranked
        {
            Severity worst;
            qsizetype openItems;
            // An index and not a pointer, since monitored still grows during the walk and may move
            // its elements.
            qsizetype index; // into monitored
        };
        // Each provider's worst severity is parsed once, not in every comparison.
        std::vector<Ranked> ranked;
        for (const Provider &provider : status->providers) {
            if (provider.state == QLatin1String("disabled") || provider.state == QLatin1String("not_configured"))
                continue;
            summary.monitored.append(provider);
            if (provider.state == QLatin1String("feed_down"))
                summary.feedsDown.append(provider);
            else if (provider.state == QLatin1String("incident"))
                ranked.push_back({::worst(provider), provider.open.size(), summary.monitored.size() - 1});
        }
        // Stable, so full ties keep document order. Major with 1 open item, critical with 1 and
        // major with 3 become critical, major with 3, major with 1.
        std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
            if (a.worst != b.worst)
                return a.worst > b.worst;
            return a.openItems > b.openItems;
        });
        summary.withIncidents.reserve(qsizetype(ranked.size()));
        summary.incidentSeverities.reserve(qsizetype(ranked.size()));
        for (const Ranked &entry : ranked) {
            summary.withIncidents.append(summary.monitored.at(entry.index));
            summary.incidentSeverities.append(entry.worst);
            // Set only here, so it stays empty without an incident, which symbolFor relies on.
            summary.worst = std::max(summary.worst.value_or(Severity::info), entry.worst);
            summary.openCount += entry.openItems;
        }
    }
    // Last, because symbolFor reads the fields filled above.
    summary.menuBarSymbol = symbolFor(summary);
    return summary;
}

QList<Provider> monitored(const Status &status)
{
    return Summary::of(status, true).monitored;
}

QList<Provider> feedsDown(const Status &status)
{
    return Summary::of(status, true).feedsDown;
}

QList<Provider> withIncidents(const Status &status)
{
    return Summary::of(status, true).withIncidents;
}

std::optional<Severity> worst(const Status &status)
{
    return Summary::of(status, true).worst;
}

qint64 openCount(const Status &status)
{
    return Summary::of(status, true).openCount;
}

QString menuBarSymbol(const Status &status, bool signedIn)
{
    return Summary::of(status, signedIn).menuBarSymbol;
}

} // namespace Summaries
