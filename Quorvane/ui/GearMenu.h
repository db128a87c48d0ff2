#pragma once

#include "ui/Presenters.h"

#include <QObject>
#include <QPointF>
#include <memory>

class PanelModel;
class QActionGroup;
class QMenu;

// The footer's gear menu. A real popup menu rather than a QML one: a popup inside the panel's
// window could not be taller than the panel, which is often shorter than the menu. Its lines
// come from the model and follow every change; each action's objectName names its line.
// The menu is made when first needed.
//
// The same lines also make the tray icon's own menu, a second menu that the tray shows on a
// right click: an X11 tray pops it up itself, and hosts of StatusNotifierItem read it over
// D-Bus as a DBusMenu. It is a menu of its own because a menu handed to the tray icon is
// drawn by the tray from then on, not popped up by us.
class GearMenu final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GearMenu)

public:
    explicit GearMenu(PanelModel *model, QObject *parent = nullptr);
    ~GearMenu() override;

    [[nodiscard]] QMenu *menu();
    [[nodiscard]] QMenu *trayMenu();
    [[nodiscard]] bool isOpen() const;

    // Opens the menu with its top-right corner at a point on the screen.
    Q_INVOKABLE void popup(const QPointF &topRight);

Q_SIGNALS:
    void closed();
    // The tray's menu is about to show: its lines should be brought up to date first.
    void trayMenuAboutToShow();

private:
    // One menu with its submenu of notification floors.
    struct Menu
    {
        std::unique_ptr<QMenu> menu;
        QMenu *floorMenu = nullptr;
        QActionGroup *floorGroup = nullptr;
    };

    void make(Menu &menu);
    void rebuild();
    void fill(Menu &menu);
    void run(Presenters::MenuLine line, bool checked);

    PanelModel *m_model;
    Menu m_popup;
    Menu m_tray;
};
