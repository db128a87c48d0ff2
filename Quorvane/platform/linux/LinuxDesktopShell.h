#pragma once

#include "platform/DesktopShell.h"

// The Linux desktop's shell: the session bus for the tray, the colour scheme and the one tray
// app; X11 and Wayland for the panel's window hints.
class LinuxDesktopShell final : public DesktopShell
{
public:
    [[nodiscard]] Facts describe(const QUrl &service) const override;
    [[nodiscard]] std::unique_ptr<ColorScheme> colorScheme() override;
    [[nodiscard]] std::unique_ptr<SingleInstance> singleInstance() override;
    [[nodiscard]] std::unique_ptr<RunningInstance> runningInstance() override;
    [[nodiscard]] std::unique_ptr<SystemTray> tray() override;
    void introduceToDesktop() override;
    // Qt asks an X11 window manager this of no window type but popups. It merges the states it
    // sets itself with those already on a window that is not mapped, and window managers clear
    // them when it is withdrawn, so this goes before every show. Elsewhere there is nothing to ask.
    void keepOffTaskbar(QWindow &window) override;
    // Wayland clients can't place their windows, and a tiling compositor (sway) tiles every
    // window that has no parent and no fixed size. Qt's wayland plugin turns a window's minimum
    // and maximum size into the size limits the compositor reads, so the window's present width
    // becomes its only one, with any height from one pixel up, since sway takes a size for fixed
    // only where both minimums are set. Elsewhere there is nothing to ask.
    void floatAsDialog(QWindow &window) override;
    // Not on Wayland: there a popup needs a parent window, and without one the compositor makes
    // the menu a window of its own, which a tiling one fills the screen with.
    [[nodiscard]] bool popUpMenusFreely() const override;
    void trimHeap() override;
};
