#pragma once

class QWindow;

// Asks an X11 window manager to leave a window out of the taskbar and the pager: the panel is
// part of the tray icon, not a window of its own. Qt asks this of no window type but popups.
// Qt merges the states it sets itself with those already on a window that is not mapped, and
// window managers clear them when it is withdrawn, so this goes before every show. On other
// platforms there is nothing to ask.
void keepOffTaskbar(QWindow &window);
