#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <optional>

// When the store talks to the service: pure rules over the clock.
namespace PollSchedule {

// Seconds until the next poll. After a success: the next point 75 s past a five-minute mark
// that is more than 5 s away. After failures: 300 s doubling with each further failure, at most
// 1800 s.
[[nodiscard]] double delay(double nowSeconds, qint64 failures);
// The account document is fetched with the first poll and again once six hours have passed.
[[nodiscard]] bool accountDue(const std::optional<QDateTime> &lastMe, const QDateTime &now);
// Data older than 120 s (or none) is refreshed when the user looks at it.
[[nodiscard]] bool stale(const std::optional<QDateTime> &lastFetch, const QDateTime &now);

} // namespace PollSchedule
