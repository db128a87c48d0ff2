/*
 * Filters text one UTF-16 unit at a time, with two predicates deciding for both functions which
 * characters a terminal would act on.
 */
#include "cli/TerminalText.h"

namespace {

bool isBidiControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isControl(char16_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

} // namespace

namespace TerminalText {

QString plain(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar character : text) {
        const char16_t c = character.unicode();
        if (isBidiControl(c))
            continue;
        // The block mirrors the ASCII order: ESC, 0x1B, becomes U+241B.
        if (c < 0x20)
            safe += QChar(char16_t(0x2400 + c)); // the Control Pictures block
        else if (c == 0x7F)
            safe += QChar(char16_t(0x2421));
        else if (isControl(c))
            safe += QChar(char16_t(0xFFFD));
        else
            safe += character;
    }
    return safe;
}

QString json(const QString &compactJson)
{
    QString safe;
    safe.reserve(compactJson.size());
    for (const QChar character : compactJson) {
        const char16_t c = character.unicode();
        if (isBidiControl(c) || isControl(c))
            safe += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        else
            safe += character;
    }
    return safe;
}

} // namespace TerminalText
