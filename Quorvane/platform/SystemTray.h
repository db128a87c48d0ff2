#pragma once

#include <QObject>

// The desktop's tray, where the tray icon shows. Qt decides once per process, as it makes the
// first tray icon, whether it speaks to a StatusNotifierItem host: an icon made before any host
// runs never shows in one that starts later. So the icon is made once a tray can show it; Qt
// itself registers it again with a host that restarts.
class SystemTray : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // True when an icon made now shows in a tray: a StatusNotifierItem host was found, or the
    // desktop is an X11 one, where Qt finds an XEmbed tray by itself, even one that comes later.
    [[nodiscard]] virtual bool isReady() const = 0;

Q_SIGNALS:
    // A StatusNotifierItem host was found on the session bus: the one there at the start, or
    // one that started later.
    void trayHostAppeared();
};
