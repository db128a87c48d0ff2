#pragma once

// `quorvane update [--install]`: the release check and the install from a terminal.
namespace UpdateCommand {

// Builds the store as the tray app does and checks the service for a newer release now. Prints
// "Quorvane X is available" with its notes, or that the running version is current, and returns
// 0; a failed check prints its one line and returns 1.
//
// With `install`, a newer release is then installed in place of this bundle: prints the new
// version and returns 0 without starting it, or prints the failure's one line and returns 1.
// A copy that cannot replace itself opens the download in the browser and returns 1.
int run(bool install);

} // namespace UpdateCommand
