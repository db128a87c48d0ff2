/*
 * Converts severities between document text, stored integers and display words. Unknown text falls
 * back to minor, while an unknown integer gives nothing and leaves the choice to the caller.
 */
#include "model/Severity.h"

#include <algorithm>

Severity severityFromText(const std::optional<QString> &text)
{
    if (!text)
        return Severity::minor;
    // ASCII texts compare without a copy; others take the full lower-case mapping, under
    // which a non-ASCII letter may still become one of the words' letters.
    const bool ascii = std::none_of(text->cbegin(), text->cend(), [](QChar c) { return c.unicode() > 0x7f; });
    const QString lower = ascii ? QString() : text->toLower();
    const auto is = [&](QLatin1String word) {
        return ascii ? text->compare(word, Qt::CaseInsensitive) == 0 : lower == word;
    };
    if (is(QLatin1String("critical")))
        return Severity::critical;
    if (is(QLatin1String("major")))
        return Severity::major;
    if (is(QLatin1String("info")))
        return Severity::info;
    return Severity::minor;
}

std::optional<Severity> severityFromRaw(qint64 raw)
{
    // Checked before the cast because label() has no case for other values and would run into
    // Q_UNREACHABLE, which is undefined behaviour: 3 gives critical, 4 gives nothing.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<Severity>(raw);
}

QString label(Severity severity)
{
    switch (severity) {
    case Severity::info:
        return QStringLiteral("Info");
    case Severity::minor:
        return QStringLiteral("Minor");
    case Severity::major:
        return QStringLiteral("Major");
    case Severity::critical:
        return QStringLiteral("Critical");
    }
    Q_UNREACHABLE();
}

QString severityName(Severity severity)
{
    // Derived from the display word, so rewording a label also changes this name.
    return label(severity).toLower();
}
