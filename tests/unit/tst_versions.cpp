// Release versions: component-wise numeric comparison of dotted texts.

#include "update/Updater.h"

#include <QtTest>

// Checks Updater::isNewer() against a table of version pairs. Qt Test calls isNewer_data() first
// to fill the table, then runs isNewer() once per row with that row's candidate, reference and
// expected answer. A row that expects true is also checked with the two texts swapped, where the
// answer must be false. A row that expects false is checked one way only, so it covers equal as
// well as older versions.
class VersionsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isNewer_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("newer");

        // Compared as text, "1.10" would sort before "1.9"; as numbers, 10 beats 9.
        QTest::newRow("1.10 is newer than 1.9") << "1.10"
                                                << "1.9" << true;
        QTest::newRow("1.2 is not newer than 1.2.0") << "1.2"
                                                     << "1.2.0" << false;
        // The previous pair swapped: false rows are not reversed by isNewer(), so equality of 1.2
        // and 1.2.0 takes both rows.
        QTest::newRow("1.2.0 is not newer than 1.2") << "1.2.0"
                                                     << "1.2" << false;
        QTest::newRow("1.2.1 is newer than 1.2") << "1.2.1"
                                                 << "1.2" << true;
        QTest::newRow("2.0-beta is 2, 0 against 1, 9") << "2.0-beta"
                                                       << "1.9" << true;
        QTest::newRow("1.2.3-rc1 is 1, 2, 0 against 1, 2, 3") << "1.2.3-rc1"
                                                              << "1.2.3" << false;
        QTest::newRow("beta.1 is 0, 1 against 0, 9") << "beta.1"
                                                     << "0.9" << false;
        QTest::newRow("1.0 is newer than the missing version 0") << "1.0"
                                                                 << "0" << true;
        QTest::newRow("equal versions are not newer") << "1.4.2"
                                                      << "1.4.2" << false;
        QTest::newRow("an older version is not newer") << "1.4.1"
                                                       << "1.4.2" << false;
        // The pieces left are 1 and 3, and 3 beats 2. If empty pieces counted as 0, the list would
        // begin 0, 1 and lose to 1, 2.
        QTest::newRow("leading, trailing and doubled dots add nothing") << ".1..3."
                                                                        << "1.2" << true;
        QTest::newRow("dots only equal nothing") << "..."
                                                 << "0" << false;
        QTest::newRow("empty against 0 is not newer") << ""
                                                      << "0.0" << false;
        QTest::newRow("1 against empty is newer") << "1"
                                                  << "" << true;
        QTest::newRow("a plus sign is allowed") << "+2"
                                                << "1" << true;
        // The reference has no second piece, which counts as 0, and -1 is below 0.
        QTest::newRow("a minus sign makes it negative") << "1.-1"
                                                        << "1" << false;
        QTest::newRow("0 is newer than -1") << "1.0"
                                            << "1.-1" << true;
        QTest::newRow("a sign without digits is 0") << "1.+"
                                                    << "1.0" << false;
        // Parsing that skipped the space would read 5, beat 4 and turn the answer to true.
        QTest::newRow("a space makes the piece 0") << "1. 5"
                                                   << "1.4" << false;
        QTest::newRow("non-ASCII digits are 0") << QStringLiteral("\uFF12") << "1" << false;
        QTest::newRow("leading zeros are still numbers") << "1.010"
                                                         << "1.9" << true;
        // The two values differ by one at the top of the range, so a comparison through double
        // would find them equal.
        QTest::newRow("the largest 64-bit value fits") << "9223372036854775807"
                                                       << "9223372036854775806" << true;
        QTest::newRow("overflow is 0") << "9223372036854775808"
                                       << "1" << false;
        // The shorter list is padded with zeros: the third and fourth pieces tie, and the fifth
        // decides, 1 against 0.
        QTest::newRow("a longer list wins only with a non-zero extra") << "1.2.0.0.1"
                                                                       << "1.2" << true;
    }

    void isNewer()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, reference);
        QFETCH(bool, newer);
        QCOMPARE(Updater::isNewer(candidate, reference), newer);
        // Never both ways round.
        if (newer)
            QVERIFY(!Updater::isNewer(reference, candidate));
    }
};

QTEST_GUILESS_MAIN(VersionsTest)
#include "tst_versions.moc"
