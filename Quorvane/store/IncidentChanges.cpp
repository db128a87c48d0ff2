#include "store/IncidentChanges.h"

#include <algorithm>
#include <array>
#include <numeric>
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

// An incident key in pieces: provider, "|" and id as they are, or a key written out whole.
// Compared piece by piece, a poll's incidents are sorted and matched with the known ones without
// writing out a key for each, so a poll that changes little takes little new memory.
struct KeyPieces
{
    std::array<QStringView, 3> pieces;
};

KeyPieces piecesOf(const ActiveIncident &incident)
{
    return KeyPieces{{incident.provider, u"|", incident.id}};
}

KeyPieces piecesOf(const QString &key)
{
    return KeyPieces{{key, {}, {}}};
}

// Compares as the written-out keys compare.
int compare(const KeyPieces &a, const KeyPieces &b)
{
    std::size_t pieceA = 0;
    std::size_t pieceB = 0;
    QStringView restA = a.pieces[0];
    QStringView restB = b.pieces[0];
    for (;;) {
        while (restA.isEmpty() && ++pieceA < a.pieces.size())
            restA = a.pieces[pieceA];
        while (restB.isEmpty() && ++pieceB < b.pieces.size())
            restB = b.pieces[pieceB];
        if (restA.isEmpty() || restB.isEmpty())
            return int(!restA.isEmpty()) - int(!restB.isEmpty());
        const qsizetype length = std::min(restA.size(), restB.size());
        if (const int order = restA.first(length).compare(restB.first(length)))
            return order;
        restA = restA.sliced(length);
        restB = restB.sliced(length);
    }
}

} // namespace

QString incidentKey(const ActiveIncident &incident)
{
    return incident.provider + QLatin1Char('|') + incident.id;
}

IncidentChanges incidentChanges(std::optional<QMap<QString, ActiveIncident>> known,
                                const QList<ActiveIncident> &current, Severity floor, bool notifyResolved)
{
    IncidentChanges changes;
    // Sorted by key once, a poll's incidents are told apart and compared with the known ones in
    // one walk along both, where a lookup each would compare keys tens of times per incident.
    std::vector<qsizetype> sorted(std::size_t(current.size()));
    std::iota(sorted.begin(), sorted.end(), 0);
    // Stable, so the first of an incident listed twice is the one kept.
    std::stable_sort(sorted.begin(), sorted.end(), [&](qsizetype a, qsizetype b) {
        return compare(piecesOf(current.at(a)), piecesOf(current.at(b))) < 0;
    });
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [&](qsizetype a, qsizetype b) {
                                 return compare(piecesOf(current.at(a)), piecesOf(current.at(b))) == 0;
                             }),
                 sorted.end());
    if (!known) {
        for (const qsizetype index : sorted)
            changes.known.insert(changes.known.cend(), incidentKey(current.at(index)), current.at(index));
        return changes;
    }

    // The known incidents become this poll's in place: those still open take their new values,
    // new ones are added and resolved ones taken out. A document can open or close thousands at
    // once, so the changes are listed first and only the notifications that are shown are written.
    std::vector<bool> isNew(std::size_t(current.size()), false);
    QList<ActiveIncident> resolutions;
    const auto resolve = [&](QMap<QString, ActiveIncident>::iterator was) {
        if (notifyResolved && severityFromText(was->severity) >= floor)
            resolutions.append(*was);
        return known->erase(was);
    };
    auto was = known->begin();
    for (const qsizetype index : sorted) {
        const ActiveIncident &incident = current.at(index);
        int order = -1;
        while (was != known->end() && (order = compare(piecesOf(was.key()), piecesOf(incident))) < 0)
            was = resolve(was);
        if (was != known->end() && order == 0) {
            *was = incident;
            ++was;
        } else {
            known->insert(was, incidentKey(incident), incident);
            isNew[std::size_t(index)] = true;
        }
    }
    while (was != known->end())
        was = resolve(was);
    changes.known = std::move(*known);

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
                                                      : resolved(resolutions.at(i - opens.size())));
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
