// Form fields of the token request: an escaped value never carries a separator, a space or a
// control character, and decodes back to itself.

#include "FuzzInput.h"
#include "auth/Auth.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString value = FuzzInput::text(data, size);
    const QString escaped = Auth::formEscape(value);
    for (const QChar character : escaped)
        FuzzInput::require(character.unicode() > 0x20 && character.unicode() != 0x7f
                           && !QStringLiteral("&=+#?/").contains(character));
    FuzzInput::require(QUrl::fromPercentEncoding(escaped.toUtf8()) == value);
    return 0;
}
