/*
 * Builds the demo's status document from nothing but the scenario and the given time; no state is
 * kept between calls. Time is cut into slots, and in the lively scenario openIncidents and
 * recentHistory both regenerate incidents by calling incidentsOpenedIn for a range of past slots,
 * one to find what is still open, the other to list what opened and resolved. They agree on ids,
 * titles and severities because the same provider index and slot give the same random draws.
 */
#include "Scenario.h"

#include <QJsonArray>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <iterator>

namespace {

// Spans below are counted in slots, so 20 history slots of 180 s cover 3600 s. Changing the slot
// length also changes how long incidents last and the slot numbers that seed the generators.
constexpr qint64 kSlotSeconds = 180;
constexpr qint64 kHistorySlots = 20;

// A row's position in kProviders is part of the random seed, so moving a row changes its
// incidents.
struct ProviderInfo final
{
    const char *key;
    const char *name;
    const char *page; // nullptr: the provider has no status page
    const char *fixedState; // nullptr: the state follows the provider's open incidents
    const char *lastError; // shown in the lively scenario only
    int openChances; // incidents that may open in one slot
    int openPercent; // likelihood of each
    int longestSlots; // longest time an incident stays open
};

// Nimbus is the busy one: it often has more than four items open at once.
constexpr ProviderInfo kProviders[] = {
    {"nimbus", "Nimbus Cloud", "https://status.nimbus.example", nullptr, nullptr, 2, 35, 8},
    {"stratus", "Stratus Storage", "https://status.stratus.example", nullptr, nullptr, 1, 6, 5},
    {"cirrus", "Cirrus DNS", nullptr, nullptr, nullptr, 1, 6, 5},
    {"halyard", "Halyard CDN", "https://status.halyard.example", nullptr, nullptr, 1, 6, 5},
    {"tessera", "Tessera Identity", "https://status.tessera.example", nullptr, nullptr, 1, 6, 5},
    {"quill", "Quill Payments", "https://status.quill.example", nullptr, nullptr, 1, 6, 5},
    {"beacon", "Beacon Messaging", nullptr, nullptr, nullptr, 1, 6, 5},
    {"larkspur", "Larkspur Git", "https://status.larkspur.example", nullptr, nullptr, 1, 6, 5},
    {"ember", "Ember Monitoring", "https://status.ember.example", nullptr, "Status feed answered slowly (8.4 s)", 1, 6,
     5},
    {"cumulus", "Cumulus Mail", "https://status.cumulus.example", "feed_down", "Status feed answered HTTP 503", 0, 0,
     0},
    {"orbit", "Orbit Analytics", "https://status.orbit.example", "disabled", nullptr, 0, 0, 0},
    {"harbor", "Harbor Registry", nullptr, "not_configured", nullptr, 0, 0, 0},
};
// Must be at least the largest longestSlots in the table, here 8 for nimbus: openIncidents looks
// back this far and would drop a longer incident while it is still open.
constexpr int kLongestIncidentSlots = 8;

// nullptr: the item carries no "severity" at all.
constexpr const char *kSeverities[] = {"critical", "Major", "minor", "info", nullptr};
// Eight problems and six regions give 48 titles, few enough for one provider to draw the same
// title twice, which openIncidents has to handle.
constexpr const char *kProblems[] = {
    "Elevated error rates",   "Increased latency",       "Degraded performance",      "Partial outage",
    "Delayed event delivery", "Authentication failures", "Intermittent connectivity", "Elevated API error rates",
};
constexpr const char *kRegions[] = {"eu-west", "eu-north", "us-east", "us-central", "ap-south", "sa-east"};

struct Incident final
{
    QString id;
    QString title;
    QString url;
    qint64 openedSlot = 0;
    qint64 resolvedSlot = 0; // the first slot in which it is no longer open
    // Both severities are indexes into kSeverities, drawn independently, so they can be equal;
    // index 4 means no severity.
    int firstSeverity = 0;
    int laterSeverity = 0;
    qint64 changeAge = 0; // slots after opening at which the severity becomes the later one

    // With openedSlot 100 and changeAge 2, slots 100 and 101 give the first severity and slot 102
    // onwards the later one.
    [[nodiscard]] const char *severityAt(qint64 slot) const
    {
        return kSeverities[slot - openedSlot >= changeAge ? laterSeverity : firstSeverity];
    }
};

// The conversion to UTC makes Qt end the text in Z; a local time would be written without an
// offset.
QString rfc3339(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString slotStart(qint64 slot)
{
    return rfc3339(QDateTime::fromSecsSinceEpoch(slot * kSlotSeconds, Qt::UTC));
}

template <typename T, std::size_t N>
int pick(QRandomGenerator &random, const T (&)[N])
{
    return random.bounded(int(N));
}

// The incidents of one provider that open in one slot. Each (slot, provider) pair seeds its own
// generator, so the answer depends on nothing but the two numbers.
QList<Incident> incidentsOpenedIn(int providerIndex, qint64 slot)
{
    const ProviderInfo &provider = kProviders[providerIndex];
    QRandomGenerator random({quint32(slot), quint32(providerIndex)});
    QList<Incident> incidents;
    for (int chance = 0; chance < provider.openChances; ++chance) {
        // bounded(100) gives 0 to 99, so 35 per cent means a draw from 0 to 34. The remaining
        // draws are made even if the incident does not open, so the next chance does not depend on
        // this outcome.
        const bool opens = random.bounded(100) < provider.openPercent;
        Incident incident;
        // Provider key, slot and chance, as in nimbus-9500000-1, make the id unique and the same
        // each time the incident is regenerated.
        incident.id = QStringLiteral("%1-%2-%3").arg(QLatin1String(provider.key)).arg(slot).arg(chance);
        incident.title = QStringLiteral("%1 in %2")
                             .arg(QLatin1String(kProblems[pick(random, kProblems)]),
                                  QLatin1String(kRegions[pick(random, kRegions)]));
        incident.openedSlot = slot;
        // With longestSlots 8 the draw is 0 to 7, so the incident stays open for 1 to 8 slots.
        // Rows with longestSlots 0 also have openChances 0 and never get here.
        incident.resolvedSlot = slot + 1 + random.bounded(provider.longestSlots);
        incident.firstSeverity = pick(random, kSeverities);
        incident.laterSeverity = pick(random, kSeverities);
        incident.changeAge = 1 + random.bounded(3);
        // Drawn before page is tested, so giving a row a page leaves its other draws as they were.
        const bool withUrl = random.bounded(2) == 0;
        if (withUrl && provider.page)
            incident.url = QStringLiteral("%1/incidents/%2").arg(QLatin1String(provider.page), incident.id);
        if (opens)
            incidents.append(incident);
    }
    return incidents;
}

// Open incidents of one provider, oldest first. An item's title is its identity, so a newer
// incident with the title of an open one waits until the older one resolves.
QList<Incident> openIncidents(int providerIndex, qint64 slot)
{
    QList<Incident> open;
    // At slot 100 the loop starts at 93: an incident opened there for the full eight slots
    // resolves in slot 101, while one opened at 92 is resolved by slot 100.
    for (qint64 opened = slot - kLongestIncidentSlots + 1; opened <= slot; ++opened) {
        for (const Incident &incident : incidentsOpenedIn(providerIndex, opened)) {
            // Say one title is open from 100 until 103 and again from 101 until 106: slot 102
            // lists only the first, slot 103 the second.
            const bool titleTaken = std::any_of(open.cbegin(), open.cend(),
                                                [&](const Incident &other) { return other.title == incident.title; });
            if (incident.resolvedSlot > slot && !titleTaken)
                open.append(incident);
        }
    }
    return open;
}

// For nullptr the key is left out altogether, not written as null.
void insertOptional(QJsonObject &object, const QString &key, const char *value)
{
    if (value)
        object.insert(key, QLatin1String(value));
}

void insertOptional(QJsonObject &object, const QString &key, const QString &value)
{
    if (!value.isEmpty())
        object.insert(key, value);
}

// Opened and resolved events of the last hour, newest first.
QJsonArray recentHistory(qint64 slot)
{
    QList<QPair<qint64, QJsonObject>> events;
    for (int index = 0; index < int(std::size(kProviders)); ++index) {
        for (qint64 opened = slot - kHistorySlots + 1; opened <= slot; ++opened) {
            for (const Incident &incident : incidentsOpenedIn(index, opened)) {
                QJsonObject event{{"provider", QLatin1String(kProviders[index].name)}, {"title", incident.title}};
                insertOptional(event, QStringLiteral("url"), incident.url);
                // Copied before time, kind and severity go in, since event is used again for the
                // resolved entry. A severity left over from the opening would otherwise show when
                // the later one is absent.
                QJsonObject openedEvent = event;
                openedEvent.insert("ts", slotStart(opened));
                openedEvent.insert("kind", "opened");
                insertOptional(openedEvent, QStringLiteral("severity"), incident.severityAt(opened));
                events.append({opened, openedEvent});
                // The counterpart of the test in openIncidents: the resolved event appears in the
                // first slot in which the incident is no longer open.
                if (incident.resolvedSlot <= slot) {
                    event.insert("ts", slotStart(incident.resolvedSlot));
                    event.insert("kind", "resolved");
                    // Takes the last slot in which it was open, which is never before the opening
                    // because resolvedSlot is at least one later.
                    insertOptional(event, QStringLiteral("severity"), incident.severityAt(incident.resolvedSlot - 1));
                    events.append({incident.resolvedSlot, event});
                }
            }
        }
    }
    // Stable, so events of the same slot keep the order of the provider table.
    std::stable_sort(events.begin(), events.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QJsonArray history;
    for (const auto &event : std::as_const(events))
        history.append(event.second);
    return history;
}

} // namespace

QJsonObject statusDocument(Scenario scenario, const QDateTime &now)
{
    const bool lively = scenario == Scenario::Lively;
    // Whole division: seconds 900 to 1079 all give slot 5.
    const qint64 slot = now.toSecsSinceEpoch() / kSlotSeconds;
    const QString nowText = rfc3339(now);

    QJsonArray providers;
    QJsonArray activeIncidents;
    for (int index = 0; index < int(std::size(kProviders)); ++index) {
        const ProviderInfo &info = kProviders[index];
        const QList<Incident> open = lively ? openIncidents(index, slot) : QList<Incident>();
        QString state = open.isEmpty() ? QStringLiteral("operational") : QStringLiteral("incident");
        // A fixed state wins over the one derived from incidents. The calm scenario ignores it, so
        // there every provider is operational.
        if (lively && info.fixedState)
            state = QLatin1String(info.fixedState);

        QJsonObject provider{{"key", QLatin1String(info.key)}, {"name", QLatin1String(info.name)}, {"state", state}};
        insertOptional(provider, QStringLiteral("page"), info.page);
        if (lively)
            insertOptional(provider, QStringLiteral("last_error"), info.lastError);
        // A provider whose feed is down was last read 47 minutes ago; a disabled or unconfigured
        // one gets no last_ok at all.
        if (state == QLatin1String("feed_down"))
            provider.insert("last_ok", rfc3339(now.addSecs(-47 * 60)));
        else if (state == QLatin1String("operational") || state == QLatin1String("incident"))
            provider.insert("last_ok", nowText);

        QJsonArray items;
        for (const Incident &incident : open) {
            QJsonObject item{{"title", incident.title}};
            insertOptional(item, QStringLiteral("url"), incident.url);
            insertOptional(item, QStringLiteral("severity"), incident.severityAt(slot));
            // The array stores a copy, so the provider and id added to item below reach
            // active_incidents but not the provider's own list.
            items.append(item);
            if (state == QLatin1String("incident")) {
                item.insert("provider", QLatin1String(info.name));
                item.insert("id", incident.id);
                activeIncidents.append(item);
            }
        }
        provider.insert("open", items);
        providers.append(provider);
    }

    return {
        {"last_run", nowText},
        {"channels", QJsonArray{"email", "webhook"}},
        {"user", "dana@contoso.example"},
        {"providers", providers},
        {"active_incidents", activeIncidents},
        {"history", lively ? recentHistory(slot) : QJsonArray()},
    };
}
