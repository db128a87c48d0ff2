/*
 * Fixes a window's width through its size limits and tells whether parentless menus can pop up,
 * both depending on whether Qt runs on Wayland.
 */
#include "platform/linux/DialogPlacement.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>

namespace {

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

void floatAsDialog(QWindow &window)
{
    if (!onWayland())
        return;
    window.setMinimumSize(QSize(window.width(), std::max(window.minimumHeight(), 1)));
    window.setMaximumWidth(window.width());
}

bool popUpMenusFreely()
{
    return !onWayland();
}
