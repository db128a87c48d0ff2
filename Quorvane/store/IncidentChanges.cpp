#include "store/IncidentChanges.h"

#include <algorithm>
#include <array>
#include <numeric>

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

// An incident's key in pieces: provider, "|" and id, compared as the written-out key compares,
// so a poll's incidents are sorted and matched without writing out a key for each.
using KeyPieces = std::array<QStringView, 3>;

KeyPieces keyPieces(const ActiveIncident &incident)
{
    return KeyPieces{incident.provider, u"|", incident.id};
}

int compareKeys(const ActiveIncident &a, const ActiveIncident &b)
{
    const KeyPieces piecesA = keyPieces(a);
    const KeyPieces piecesB = keyPieces(b);
    std::size_t pieceA = 0;
    std::size_t pieceB = 0;
    QStringView restA = piecesA[0];
    QStringView restB = piecesB[0];
    for (;;) {
        while (restA.isEmpty() && ++pieceA < piecesA.size())
            restA = piecesA[pieceA];
        while (restB.isEmpty() && ++pieceB < piecesB.size())
            restB = piecesB[pieceB];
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

KnownIncidents::KnownIncidents(QList<ActiveIncident> incidents)
    : m_incidents(std::move(incidents))
    , m_order(std::size_t(m_incidents.size()))
{
    std::iota(m_order.begin(), m_order.end(), 0);
    // Stable, so the first of an incident listed twice is the one kept.
    std::stable_sort(m_order.begin(), m_order.end(), [this](qsizetype a, qsizetype b) {
        return compareKeys(m_incidents.at(a), m_incidents.at(b)) < 0;
    });
    m_order.erase(std::unique(m_order.begin(), m_order.end(),
                              [this](qsizetype a, qsizetype b) {
                                  return compareKeys(m_incidents.at(a), m_incidents.at(b)) == 0;
                              }),
                  m_order.end());
}

QStringList KnownIncidents::keys() const
{
    QStringList keys;
    keys.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        keys.append(incidentKey(at(i)));
    return keys;
}

IncidentChanges incidentChanges(const std::optional<KnownIncidents> &known, const QList<ActiveIncident> &current,
                                Severity floor, bool notifyResolved)
{
    // Sorted by key once, a poll's incidents are told apart and compared with the known ones in
    // one walk along both, where a lookup each would compare keys tens of times per incident.
    IncidentChanges changes{KnownIncidents(current), {}};
    if (!known)
        return changes;

    // A document can open or close thousands at once, so the changes are listed first and only
    // the notifications that are shown are written.
    std::vector<bool> isNew(std::size_t(current.size()), false);
    QList<const ActiveIncident *> resolutions;
    const auto resolve = [&](const ActiveIncident &was) {
        if (notifyResolved && severityFromText(was.severity) >= floor)
            resolutions.append(&was);
    };
    qsizetype was = 0;
    for (qsizetype i = 0; i < changes.known.size(); ++i) {
        int order = -1;
        for (; was < known->size() && (order = compareKeys(known->at(was), changes.known.at(i))) < 0; ++was)
            resolve(known->at(was));
        if (was < known->size() && order == 0)
            ++was;
        else
            isNew[std::size_t(changes.known.listed(i))] = true;
    }
    for (; was < known->size(); ++was)
        resolve(known->at(was));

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
