#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

// Timestamps of the service documents: strict RFC 3339 date-times with a required zone
// designator ("Z" or "+hh:mm"), with or without a fraction of a second.
namespace ISO {

// Absent or unreadable text gives no time. Fractions longer than three digits are cut to three.
[[nodiscard]] std::optional<QDateTime> date(const std::optional<QString> &text);

// "never" without a readable time, "just now" under a minute (also for times in the future),
// otherwise a short relative phrase in the user's language, such as "10 min. ago".
[[nodiscard]] QString ago(const std::optional<QString> &text, const QDateTime &now = QDateTime::currentDateTimeUtc());

// The language tag relative phrases are formatted for: the locale's own, with the script that
// the system's locale name (such as "sr_RS.UTF-8@latin") gives by its modifier, when that name
// is the locale's.
[[nodiscard]] QString languageTag(const QLocale &locale, const QString &posixName);

} // namespace ISO
