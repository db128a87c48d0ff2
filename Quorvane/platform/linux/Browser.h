#pragma once

#include <QUrl>

// Shows an address in the user's default browser: QDesktopServices on a display; without one
// (terminal commands, the offscreen platform), where QDesktopServices does nothing, $BROWSER or
// else xdg-open started by us. False when nothing could be started.
bool openInBrowser(const QUrl &address);
