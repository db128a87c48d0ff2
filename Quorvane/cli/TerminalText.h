#pragma once

#include <QString>

// Texts from outside (the service's titles and names, the identity platform's messages) on
// their way to a terminal. A terminal obeys escape sequences and bidirectional overrides in
// what it prints, so such a text could retitle the window, clear the screen, recolour lines or
// reorder what the user reads.
namespace TerminalText {

// Control characters become visible stand-ins (ESC prints as "␛", a line feed as "␊");
// bidirectional controls are dropped.
[[nodiscard]] QString plain(const QString &text);

// The same rule for compact JSON, losslessly: the characters plain() would change are written
// as \uXXXX escapes, which JSON readers decode to the same text.
[[nodiscard]] QString json(const QString &compactJson);

} // namespace TerminalText
