// ICU first: its headers must not see Qt's keyword macros.
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include "model/ISO.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <memory>

namespace {

// The two accepted forms; both need the zone designator. ASCII digits only.
const QRegularExpression &fullForm()
{
    // Groups 1 to 6 are the date and time, 7 the fraction, 8 the zone, and 9 to 11 the offset's
    // sign, hours and minutes. The end is `\z` because `$` would also accept a trailing newline.
    static const QRegularExpression form(QStringLiteral(
        R"(^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})\.([0-9]{1,3})(Z|([+-])([0-9]{2}):([0-9]{2}))\z)"));
    return form;
}

const QRegularExpression &plainForm()
{
    // The empty group 7 stands in for the fraction, so the group numbers match fullForm() and
    // parse() can read either form.
    static const QRegularExpression form(QStringLiteral(
        R"(^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})()(Z|([+-])([0-9]{2}):([0-9]{2}))\z)"));
    return form;
}

std::optional<QDateTime> parse(const QRegularExpression &form, const QString &text)
{
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    int milliseconds = 0;
    // The digits are decimal places, so they are filled up on the right: "5" becomes "500" (500
    // ms) and "05" becomes "050" (50 ms).
    if (const QString fraction = match.captured(7); !fraction.isEmpty())
        milliseconds = fraction.leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(number(4), number(5), number(6), milliseconds);
    // The pattern checks digits only; dates such as 30 February and times such as 24:00:00 or a
    // leap second's :60 are refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (match.captured(8) != QLatin1String("Z")) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // Local time is UTC plus the offset, hence the subtraction below: 12:00:00+02:00 gives
        // 7200 seconds and so 10:00:00 UTC.
        offsetSeconds = (hours * 60 + minutes) * 60 * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    // Applied by hand: QTimeZone takes offsets up to 14 hours only, RFC 3339 allows up to 23:59.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

// The formatter follows the user's locale; made once and shared.
const icu::RelativeDateTimeFormatter *formatter()
{
    // A failure is kept as well: the pointer then stays null for the whole run and ago() uses its
    // English words. A locale changed later has no effect.
    static const std::unique_ptr<icu::RelativeDateTimeFormatter> shared = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The language tag keeps the script, so Serbian in Latin script stays Latin. glibc's
        // variable order for dates: LC_ALL, then LC_TIME, then LANG.
        QString posixName = qEnvironmentVariable("LC_ALL");
        if (posixName.isEmpty())
            posixName = qEnvironmentVariable("LC_TIME");
        if (posixName.isEmpty())
            posixName = qEnvironmentVariable("LANG");
        const QByteArray tag = ISO::languageTag(QLocale(), posixName).toUtf8();
        const icu::Locale locale = icu::Locale::forLanguageTag(tag.constData(), status);
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, UDAT_STYLE_SHORT,
                                                                     UDISPCTX_CAPITALIZATION_NONE, status);
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return shared.get();
}

struct Unit
{
    // Length of one unit and also the least age at which it is used. Months count as 30 days and
    // years as 365.
    double seconds;
    URelativeDateTimeUnit unit;
    const char *english;
};

// Largest unit first; the phrase uses the largest unit with a value of at least one.
constexpr Unit units[] = {
    {365.0 * 86400, UDAT_REL_UNIT_YEAR, "yr."}, {30.0 * 86400, UDAT_REL_UNIT_MONTH, "mo."},
    {7.0 * 86400, UDAT_REL_UNIT_WEEK, "wk."},   {86400, UDAT_REL_UNIT_DAY, "day"},
    {3600, UDAT_REL_UNIT_HOUR, "hr."},          {60, UDAT_REL_UNIT_MINUTE, "min."},
};

} // namespace

namespace ISO {

std::optional<QDateTime> date(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Cuts without rounding: ".123987" becomes ".123". Without this, fullForm() would refuse the
    // longer fractions that RFC 3339 allows.
    static const QRegularExpression longFraction(QStringLiteral(R"((\.\d{3})\d+)"));
    QString shortened = *text;
    shortened.replace(longFraction, QStringLiteral("\\1"));
    if (auto full = parse(fullForm(), shortened))
        return full;
    return parse(plainForm(), shortened);
}

QString ago(const std::optional<QString> &text, const QDateTime &now)
{
    const std::optional<QDateTime> time = date(text);
    if (!time)
        return QStringLiteral("never");
    const double elapsed = static_cast<double>(time->msecsTo(now)) / 1000.0;
    if (elapsed < 60)
        return QStringLiteral("just now");
    // Minutes, the last entry, always fit here, since anything under 60 seconds has already
    // returned.
    const Unit *chosen = &units[std::size(units) - 1];
    for (const Unit &unit : units) {
        if (elapsed >= unit.seconds) {
            chosen = &unit;
            break;
        }
    }
    // Whole units only, rounded down: 7199 seconds is 1 hour, and 360 days is 12 months because it
    // is still short of 365 days.
    const double count = std::floor(elapsed / chosen->seconds);
    if (const icu::RelativeDateTimeFormatter *icuFormatter = formatter()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString phrase;
        // ICU takes a negative number as the past. The numeric form keeps the count in the phrase,
        // where the other one might say "yesterday".
        icuFormatter->formatNumeric(-count, chosen->unit, phrase, status);
        if (U_SUCCESS(status))
            return QString(reinterpret_cast<const QChar *>(phrase.getBuffer()), phrase.length());
    }
    return QStringLiteral("%1 %2 ago").arg(count).arg(QLatin1String(chosen->english));
}

QString languageTag(const QLocale &locale, const QString &posixName)
{
    // "language_TERRITORY.codeset@modifier": Qt reads the first part and drops the modifier.
    const qsizetype at = posixName.indexOf(QLatin1Char('@'));
    if (at < 0)
        return locale.bcp47Name();
    const qsizetype dot = posixName.indexOf(QLatin1Char('.'));
    // The codeset is dropped only when it stands before the modifier: "sr_RS.UTF-8@latin" gives
    // the name "sr_RS" and the modifier "latin".
    const QString name = posixName.left(dot >= 0 && dot < at ? dot : at);
    const QString modifier = posixName.mid(at + 1);
    QLocale::Script script = QLocale::AnyScript;
    if (modifier == QLatin1String("latin"))
        script = QLocale::LatinScript;
    else if (modifier == QLatin1String("cyrillic"))
        script = QLocale::CyrillicScript;
    // Modifiers that name no script, such as "euro", change nothing. Nor does a name other than
    // the locale's, since its script would then be applied to a different language.
    if (script == QLocale::AnyScript || name != locale.name())
        return locale.bcp47Name();
    return QLocale(locale.language(), script, locale.territory()).bcp47Name();
}

} // namespace ISO
