#include "store/Summaries.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Summaries {

QList<Provider> monitored(const Status &status)
{
    QList<Provider> providers;
    if (!status)
        return providers;
    for (const Provider &provider : status->providers) {
        if (provider.state != QLatin1String("disabled") && provider.state != QLatin1String("not_configured"))
            providers.append(provider);
    }
    return providers;
}

QList<Provider> feedsDown(const Status &status)
{
    QList<Provider> providers = monitored(status);
    providers.removeIf([](const Provider &provider) { return provider.state != QLatin1String("feed_down"); });
    return providers;
}

QList<Provider> withIncidents(const Status &status)
{
    // Each provider's worst severity is worked out once, not in every comparison.
    std::vector<std::pair<Severity, Provider>> ranked;
    for (const Provider &provider : monitored(status)) {
        if (provider.state == QLatin1String("incident"))
            ranked.emplace_back(::worst(provider), provider);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second.open.size() > b.second.open.size();
    });
    QList<Provider> providers;
    providers.reserve(qsizetype(ranked.size()));
    for (auto &entry : ranked)
        providers.append(std::move(entry.second));
    return providers;
}

std::optional<Severity> worst(const Status &status)
{
    std::optional<Severity> result;
    for (const Provider &provider : withIncidents(status))
        result = std::max(result.value_or(Severity::info), ::worst(provider));
    return result;
}

qint64 openCount(const Status &status)
{
    qint64 count = 0;
    for (const Provider &provider : withIncidents(status))
        count += provider.open.size();
    return count;
}

QString menuBarSymbol(const Status &status, bool signedIn)
{
    if (!signedIn || !status)
        return QStringLiteral("icloud.slash");
    const std::optional<Severity> severity = worst(status);
    if (!severity)
        return feedsDown(status).isEmpty() ? QStringLiteral("checkmark.icloud") : QStringLiteral("icloud.slash");
    switch (*severity) {
    case Severity::critical:
        return QStringLiteral("xmark.icloud.fill");
    case Severity::major:
        return QStringLiteral("exclamationmark.icloud.fill");
    case Severity::minor:
    case Severity::info:
        return QStringLiteral("exclamationmark.icloud");
    }
    Q_UNREACHABLE();
}

} // namespace Summaries
