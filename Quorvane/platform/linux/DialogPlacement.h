#pragma once

class QWindow;

// Lets a Wayland compositor place a window of its own as a small dialog. Clients can't place
// their windows there, and a tiling compositor (sway) tiles every window that has no parent
// and no fixed size: a panel so treated fills the screen. Qt's wayland plugin turns a window's
// minimum and maximum size into the size limits the compositor reads, so the window's present
// width becomes its only one, with any height from one pixel up, since sway takes a size for
// fixed only where both minimums are set. Called before each show, once the width is known;
// on other platforms there is nothing to ask.
void floatAsDialog(QWindow &window);

// Whether a menu with no window of ours under it pops up where it is asked to. Not on Wayland:
// there a popup needs a parent window, and without one the compositor makes the menu a window
// of its own, which a tiling one fills the screen with.
bool popUpMenusFreely();
