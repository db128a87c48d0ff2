#pragma once

#include <QString>
#include <array>
#include <optional>

// Ordered incident severity; the raw values are what the preferences store.
enum class Severity { info = 0, minor = 1, major = 2, critical = 3 };

inline constexpr std::array<Severity, 4> allSeverities{Severity::info, Severity::minor, Severity::major,
                                                       Severity::critical};

// Documents carry severities as optional text: "critical", "major" and "info" in any letter
// case; anything else, including no text, is minor.
[[nodiscard]] Severity severityFromText(const std::optional<QString> &text);

// Exactly 0 to 3; any other integer gives no severity.
[[nodiscard]] std::optional<Severity> severityFromRaw(qint64 raw);

[[nodiscard]] constexpr int rawValue(Severity severity)
{
    return static_cast<int>(severity);
}

// The display word: "Info", "Minor", "Major" or "Critical".
[[nodiscard]] QString label(Severity severity);

// The lower-case case name, as the command line's JSON output uses it.
[[nodiscard]] QString severityName(Severity severity);
