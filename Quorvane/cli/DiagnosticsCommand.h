#pragma once

#include "platform/DesktopShell.h"

#include <QString>

class StatusStore;

// `quorvane diagnostics` and the gear menu's "Copy diagnostics": one block of text a helpdesk
// can read, with nothing in it that signs anyone in (no token, code or verifier).
namespace DiagnosticsCommand {

[[nodiscard]] QString text(const StatusStore &store, const DesktopShell::Facts &desktop);
// The same for the running store, asking the desktop now.
[[nodiscard]] QString text(const StatusStore &store, const DesktopShell &shell);

// Prints the running tray app's text and exits 0; without a tray app it builds the store as the
// tray app does and waits for its start-up refresh when signed in. A last line names the
// process that polls.
int run();

} // namespace DiagnosticsCommand
