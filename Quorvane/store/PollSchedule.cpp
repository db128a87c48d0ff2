/*
 * Works out poll delays and refresh times from the clock values passed in, keeping no state.
 */
#include "store/PollSchedule.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 accountRefreshSeconds = 21600;
constexpr qint64 stalenessMs = 120'000;
constexpr double pollPeriod = 300;
constexpr double gridOffset = 75;
constexpr double minimumLead = 5;
constexpr double backOffBase = 300;
constexpr double backOffCap = 1800;

} // namespace

namespace PollSchedule {

double delay(double nowSeconds, qint64 failures)
{
    if (failures >= 1) {
        // One failure gives 300 s, two 600, three 1200, and four 2400, cut to 1800. Limiting the
        // exponent keeps the power small however long the failures last.
        const double backOff = std::pow(2.0, static_cast<double>(std::min<qint64>(failures - 1, 16))) * backOffBase;
        return std::min(backOff, backOffCap);
    }
    // At 1000 s the grid point is 900 + 75 = 975, already past, so the next, 1275, gives a delay
    // of 275 s.
    double grid = std::floor(nowSeconds / pollPeriod) * pollPeriod + gridOffset;
    if (!(grid > nowSeconds + minimumLead))
        grid += pollPeriod;
    return grid - nowSeconds;
}

bool accountDue(const std::optional<QDateTime> &lastMe, const QDateTime &now)
{
    // In milliseconds: whole seconds would hold the account back a poll at 21600.9 s.
    return !lastMe || lastMe->msecsTo(now) > accountRefreshSeconds * 1000;
}

bool stale(const std::optional<QDateTime> &lastFetch, const QDateTime &now)
{
    return !lastFetch || lastFetch->msecsTo(now) > stalenessMs;
}

} // namespace PollSchedule
