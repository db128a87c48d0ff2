/*
 * Checks the time rules behind polling, with the current time passed in so that no test waits or
 * reads the clock. Each table states an age or an offset from a grid mark, and the test function
 * turns it into absolute times around one fixed instant. The rows sit close to the limits, where a
 * wrong comparison would show.
 */
#include "store/PollSchedule.h"

#include <QTest>
#include <optional>

// The delay until the next poll: on the wall-clock grid 75 s past every five-minute mark after a
// success, doubling from five minutes to half an hour after failures. And when the account
// document is due and when data is stale.
class PollScheduleTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void delay_data()
    {
        QTest::addColumn<double>("secondsPastMark");
        QTest::addColumn<qint64>("failures");
        QTest::addColumn<double>("delay");
        // The next grid time is 300 + 75 = 375 s after the mark, and 375 - 100 = 275.
        QTest::newRow("100 s past a mark: the next mark's grid time") << 100.0 << qint64(0) << 275.0;
        QTest::newRow("60 s past: 15 s ahead is enough lead") << 60.0 << qint64(0) << 15.0;
        QTest::newRow("71 s past: only 4 s ahead, so the next one") << 71.0 << qint64(0) << 304.0;
        // The lead must be more than 5 s. At exactly 5 s the poll moves on to 375 - 70 = 305,
        // while 5.5 s, two rows down, is enough.
        QTest::newRow("exactly 70 s past: 5 s ahead is not later than the lead") << 70.0 << qint64(0) << 305.0;
        QTest::newRow("on the mark") << 0.0 << qint64(0) << 75.0;
        QTest::newRow("with a fraction of a second") << 69.5 << qint64(0) << 5.5;
        QTest::newRow("one failure") << 100.0 << qint64(1) << 300.0;
        QTest::newRow("two failures") << 100.0 << qint64(2) << 600.0;
        QTest::newRow("three failures") << 100.0 << qint64(3) << 1200.0;
        // Doubling would give 300, 600, 1200 and then 2400 s, which is cut to 1800.
        QTest::newRow("four failures reach the cap") << 100.0 << qint64(4) << 1800.0;
        QTest::newRow("ten failures stay at the cap") << 100.0 << qint64(10) << 1800.0;
        // Doubling 5000 times would overflow, so the cap has to hold however long the run is.
        QTest::newRow("a very long run stays at the cap") << 100.0 << qint64(5000) << 1800.0;
    }

    void delay()
    {
        QFETCH(double, secondsPastMark);
        QFETCH(qint64, failures);
        const double mark = 1'797'000'000.0; // a multiple of 300
        // This variable hides the test slot's own name; the function under test is reached through
        // PollSchedule.
        QFETCH(double, delay);
        QCOMPARE(PollSchedule::delay(mark + secondsPastMark, failures), delay);
    }

    void accountDue_data()
    {
        QTest::addColumn<std::optional<qint64>>("fetchedMsAgo");
        QTest::addColumn<bool>("due");
        QTest::newRow("never fetched") << std::optional<qint64>() << true;
        QTest::newRow("just fetched") << std::optional<qint64>(0) << false;
        QTest::newRow("exactly six hours ago") << std::optional<qint64>(21'600'000) << false;
        // Only 900 ms over six hours, so an age cut to whole seconds would miss it.
        QTest::newRow("less than a second more") << std::optional<qint64>(21'600'900) << true;
        QTest::newRow("fetched in the future (clock set back)") << std::optional<qint64>(-60'000) << false;
    }

    void accountDue()
    {
        QFETCH(std::optional<qint64>, fetchedMsAgo);
        QFETCH(bool, due);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'797'000'000, Qt::UTC);
        // The age is subtracted, so the negative one in the table yields a fetch 60 s after `now`.
        const std::optional<QDateTime> lastMe =
            fetchedMsAgo ? std::optional(now.addMSecs(-*fetchedMsAgo)) : std::nullopt;
        QCOMPARE(PollSchedule::accountDue(lastMe, now), due);
    }

    void stale_data()
    {
        QTest::addColumn<std::optional<qint64>>("fetchedMsAgo");
        QTest::addColumn<bool>("stale");
        QTest::newRow("never fetched") << std::optional<qint64>() << true;
        QTest::newRow("a minute ago") << std::optional<qint64>(60'000) << false;
        // Data turns stale only past the limit: 120,000 ms is still fresh and 120,001 ms is not.
        QTest::newRow("exactly 120 s ago") << std::optional<qint64>(120'000) << false;
        QTest::newRow("a millisecond more") << std::optional<qint64>(120'001) << true;
    }

    void stale()
    {
        QFETCH(std::optional<qint64>, fetchedMsAgo);
        QFETCH(bool, stale);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'797'000'000, Qt::UTC);
        const std::optional<QDateTime> lastFetch =
            fetchedMsAgo ? std::optional(now.addMSecs(-*fetchedMsAgo)) : std::nullopt;
        QCOMPARE(PollSchedule::stale(lastFetch, now), stale);
    }
};

QTEST_GUILESS_MAIN(PollScheduleTest)
#include "tst_poll_schedule.moc"
