#include "platform/linux/DialogPlacement.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>

void floatAsDialog(QWindow &window)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    window.setMinimumSize(QSize(window.width(), std::max(window.minimumHeight(), 1)));
    window.setMaximumWidth(window.width());
}
