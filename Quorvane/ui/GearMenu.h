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
class GearMenu final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GearMenu)

public:
    explicit GearMenu(PanelModel *model, QObject *parent = nullptr);
    ~GearMenu() override;

    [[nodiscard]] QMenu *menu();
    [[nodiscard]] bool isOpen() const;

    // Opens the menu with its top-right corner at a point on the screen.
    Q_INVOKABLE void popup(const QPointF &topRight);

Q_SIGNALS:
    void closed();

private:
    void rebuild();
    void run(Presenters::MenuLine line, bool checked);

    PanelModel *m_model;
    std::unique_ptr<QMenu> m_menu;
    QMenu *m_floorMenu = nullptr;
    QActionGroup *m_floorGroup = nullptr;
};
