// Timestamps: the strict RFC 3339 reader and the short relative phrase of the panel's subline.

#include "model/ISO.h"

#include <QLocale>
#include <QtTest>

// addColumn and QFETCH store and look up values through Qt's meta-type system, so the optional
// string is declared at file scope, ahead of the tests that use it as a column type.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Fixed reference time handed to ISO::ago, so the phrases don't depend on when the test runs. Rows
// with a written-out timestamp count from this noon: 11:59:00.001Z lies 59.999 s before it.
const QDateTime now(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);

// The date is fixed to 14 March 2025, so an expected time must fall on that UTC day, even where
// the given text is dated the 13th or the 15th.
QDateTime utc(int hour, int minute, int second, int millisecond = 0)
{
    return QDateTime(QDate(2025, 3, 14), QTime(hour, minute, second, millisecond), Qt::UTC);
}

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// `now` minus the given seconds, written with a "Z" and no fraction.
QString before(qint64 seconds)
{
    // Nothing is lost by leaving out the fraction, as `now` and the offset are whole seconds:
    // before(60) gives "2025-03-14T11:59:00Z".
    return now.addSecs(-seconds).toString(Qt::ISODate);
}

} // namespace

// Qt Test runs each slot whose name ends in _data first, then calls the slot of the same name
// without the suffix once per row. A renamed pair must keep matching names.
class IsoTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot by its name, once before the others. The phrases expected below are
    // US English, so the locale must be in place before any row asks for one.
    void initTestCase()
    {
        // The phrase follows the user's locale, and the formatter is made on first use.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void readsTimestamps_data()
    {
        // Optional because an absent timestamp and an empty one are separate inputs, each with its
        // own row.
        QTest::addColumn<std::optional<QString>>("given");
        QTest::addColumn<QDateTime>("expected"); // invalid when no time results

        QTest::newRow("three fraction digits")
            << std::optional(text("2025-03-14T09:26:53.589Z")) << utc(9, 26, 53, 589);
        QTest::newRow("six fraction digits read as the first three")
            << std::optional(text("2025-03-14T09:26:53.589793Z")) << utc(9, 26, 53, 589);
        // Rounding would carry this into the next second, 09:26:54.000. The expected 999 ms
        // requires the later digits to be cut off.
        QTest::newRow("nine fraction digits read as the first three, not rounded")
            << std::optional(text("2025-03-14T09:26:53.999999999Z")) << utc(9, 26, 53, 999);
        QTest::newRow("one fraction digit is tenths")
            << std::optional(text("2025-03-14T09:26:53.5Z")) << utc(9, 26, 53, 500);
        QTest::newRow("no fraction accepted") << std::optional(text("2025-03-14T09:26:53Z")) << utc(9, 26, 53);
        QTest::newRow("positive offset") << std::optional(text("2025-03-14T10:26:53+01:00")) << utc(9, 26, 53);
        // A negative offset is added to reach UTC: 05:56:53.250 plus 3 h 30 min is 09:26:53.250.
        QTest::newRow("negative offset with half hours and a fraction")
            << std::optional(text("2025-03-14T05:56:53.250-03:30")) << utc(9, 26, 53, 250);
        // The conversion must move the date as well: 01:00 on the 15th less 14 hours is 11:00 on
        // the 14th.
        QTest::newRow("offset crossing midnight") << std::optional(text("2025-03-15T01:00:00+14:00")) << utc(11, 0, 0);
        QTest::newRow("offset beyond 14 hours") << std::optional(text("2025-03-14T23:00:00+15:00")) << utc(8, 0, 0);
        // The upper end of the accepted offsets: 12:01 on the 13th plus 23 h 59 min is 12:00 on
        // the 14th. The row with 24:00 below is the first value past it.
        QTest::newRow("largest negative offset") << std::optional(text("2025-03-13T12:01:00-23:59")) << utc(12, 0, 0);

        QTest::newRow("absent") << std::optional<QString>() << QDateTime();
        // The optional holds a value here, an empty string, unlike the row above where it holds
        // none. Both must yield no time.
        QTest::newRow("empty") << std::optional(QString()) << QDateTime();
        QTest::newRow("garbage") << std::optional(text("yesterday")) << QDateTime();
        QTest::newRow("lower-case t") << std::optional(text("2025-03-14t09:26:53Z")) << QDateTime();
        QTest::newRow("lower-case z") << std::optional(text("2025-03-14T09:26:53z")) << QDateTime();
        QTest::newRow("space instead of T") << std::optional(text("2025-03-14 09:26:53Z")) << QDateTime();
        QTest::newRow("missing zone") << std::optional(text("2025-03-14T09:26:53")) << QDateTime();
        // Differs from the first row only by the missing "Z": without a zone the text names no
        // definite instant and is refused, not taken as local time or UTC.
        QTest::newRow("missing zone with a fraction") << std::optional(text("2025-03-14T09:26:53.589")) << QDateTime();
        QTest::newRow("offset without a colon") << std::optional(text("2025-03-14T10:26:53+0100")) << QDateTime();
        QTest::newRow("offset of hours only") << std::optional(text("2025-03-14T10:26:53+01")) << QDateTime();
        QTest::newRow("month 13") << std::optional(text("2025-13-14T09:26:53Z")) << QDateTime();
        // The shape is right but the day doesn't exist, so matching the pattern isn't enough; the
        // date itself has to be checked.
        QTest::newRow("30 February") << std::optional(text("2025-02-30T09:26:53Z")) << QDateTime();
        // ISO 8601 has allowed 24:00 for the end of a day, but RFC 3339 hours stop at 23.
        QTest::newRow("hour 24") << std::optional(text("2025-03-14T24:00:00Z")) << QDateTime();
        QTest::newRow("offset of 24 hours") << std::optional(text("2025-03-14T09:26:53+24:00")) << QDateTime();
        QTest::newRow("offset minutes 60") << std::optional(text("2025-03-14T09:26:53+01:60")) << QDateTime();
        QTest::newRow("one-digit month") << std::optional(text("2025-3-14T09:26:53Z")) << QDateTime();
        QTest::newRow("date without separators") << std::optional(text("20250314T092653Z")) << QDateTime();
        QTest::newRow("date only") << std::optional(text("2025-03-14")) << QDateTime();
        QTest::newRow("dot without fraction digits") << std::optional(text("2025-03-14T09:26:53.Z")) << QDateTime();
        QTest::newRow("comma as fraction mark") << std::optional(text("2025-03-14T09:26:53,589Z")) << QDateTime();
        // This row and the next require the whole string to match: a valid timestamp inside a
        // longer text doesn't count.
        QTest::newRow("leading space") << std::optional(text(" 2025-03-14T09:26:53Z")) << QDateTime();
        QTest::newRow("trailing text") << std::optional(text("2025-03-14T09:26:53Z now")) << QDateTime();
    }

    void readsTimestamps()
    {
        QFETCH(std::optional<QString>, given);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> time = ISO::date(given);
        // An invalid expected time stands for "no result". QCOMPARE leaves the function on a
        // mismatch, so the comparison below runs only when both sides have a time.
        QCOMPARE(time.has_value(), expected.isValid());
        if (time)
            QCOMPARE(time->toUTC(), expected);
    }

    // Covers the inputs that give "never", both sides of the 60-second limit, a future time, and
    // one row per larger unit.
    void relativePhrase_data()
    {
        QTest::addColumn<std::optional<QString>>("given");
        QTest::addColumn<QString>("expected");

        QTest::newRow("absent is never") << std::optional<QString>() << QStringLiteral("never");
        QTest::newRow("empty is never") << std::optional(QString()) << QStringLiteral("never");
        QTest::newRow("not a timestamp is never") << std::optional(text("soon")) << QStringLiteral("never");
        QTest::newRow("without zone is never") << std::optional(text("2025-03-14T11:50:00")) << QStringLiteral("never");
        QTest::newRow("59 s ago is just now") << std::optional(before(59)) << QStringLiteral("just now");
        // One millisecond under the limit: the age must not be rounded up to 60 s before it is
        // compared.
        QTest::newRow("59.999 s ago is just now")
            << std::optional(text("2025-03-14T11:59:00.001Z")) << QStringLiteral("just now");
        QTest::newRow("60 s ago is a phrase") << std::optional(before(60)) << QStringLiteral("1 min. ago");
        // A future time has a negative age, which falls under the same limit as a fresh one, so no
        // "in 10 min." appears.
        QTest::newRow("ten minutes in the future is just now")
            << std::optional(text("2025-03-14T12:10:00Z")) << QStringLiteral("just now");
        QTest::newRow("10 minutes") << std::optional(before(10 * 60)) << QStringLiteral("10 min. ago");
        // 12:50 at +01:00 is 11:50 UTC, ten minutes before `now`, so the phrase must go through
        // the same reading of offsets and fractions.
        QTest::newRow("10 minutes with six fraction digits and an offset")
            << std::optional(text("2025-03-14T12:50:00.000000+01:00")) << QStringLiteral("10 min. ago");
        QTest::newRow("3 hours") << std::optional(before(3 * 3600)) << QStringLiteral("3 hr. ago");
        QTest::newRow("2 days") << std::optional(before(2 * 86400)) << QStringLiteral("2 days ago");
        QTest::newRow("2 weeks") << std::optional(before(14 * 86400)) << QStringLiteral("2 wk. ago");
        // 400 days is one year and 35 days; the rest is dropped.
        QTest::newRow("a year") << std::optional(before(400 * 86400)) << QStringLiteral("1 yr. ago");
    }

    void relativePhrase()
    {
        QFETCH(std::optional<QString>, given);
        QFETCH(QString, expected);
        QCOMPARE(ISO::ago(given, now), expected);
    }

    // A POSIX locale name has the form language_TERRITORY.codeset@modifier, and the modifier may
    // name a script. The rows check when that script enters the language tag and when the locale's
    // own tag stands.
    void phrasesFollowTheSystemsScript_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("posixName");
        QTest::addColumn<QString>("tag");
        QTest::newRow("Serbian in Latin script")
            << QStringLiteral("sr_RS") << QStringLiteral("sr_RS.UTF-8@latin") << QStringLiteral("sr-Latn");
        QTest::newRow("Serbian in Latin script, no codeset")
            << QStringLiteral("sr_RS") << QStringLiteral("sr_RS@latin") << QStringLiteral("sr-Latn");
        QTest::newRow("Uzbek in Cyrillic script")
            << QStringLiteral("uz_UZ") << QStringLiteral("uz_UZ.UTF-8@cyrillic") << QStringLiteral("uz-Cyrl");
        // The expected tag is taken from QLocale itself, so the row holds whatever form Qt gives
        // it.
        QTest::newRow("Serbian without a modifier")
            << QStringLiteral("sr_RS") << QStringLiteral("sr_RS.UTF-8") << QLocale(QStringLiteral("sr_RS")).bcp47Name();
        QTest::newRow("a modifier that names no script")
            << QStringLiteral("de_DE") << QStringLiteral("de_DE.UTF-8@euro")
            << QLocale(QStringLiteral("de_DE")).bcp47Name();
        // The modifier belongs to a Serbian system name while the locale is English, so it must
        // not affect the tag.
        QTest::newRow("the locale was chosen apart from the system's")
            << QStringLiteral("en_US") << QStringLiteral("sr_RS.UTF-8@latin")
            << QLocale(QStringLiteral("en_US")).bcp47Name();
    }

    void phrasesFollowTheSystemsScript()
    {
        QFETCH(QString, locale);
        QFETCH(QString, posixName);
        // QTEST compares with the column called "tag" directly, which is why that column isn't
        // fetched above.
        QTEST(ISO::languageTag(QLocale(locale), posixName), "tag");
    }
};

QTEST_GUILESS_MAIN(IsoTest)
#include "tst_iso.moc"
