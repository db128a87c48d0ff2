/*
 * Builds the settings menu twice from the one list in PanelModel, as a popup and as the tray's
 * menu, each on first request. The QMenu objects then stay, while their entries are thrown away
 * and made anew whenever the model's list changes or an entry has been used. A click goes through
 * run to the model, and the rebuild after it shows what the model then holds.
 */
#include "ui/GearMenu.h"

#include "ui/PanelModel.h"

#include <QActionGroup>
#include <QMenu>

using Presenters::MenuItem;
using Presenters::MenuLine;

GearMenu::GearMenu(PanelModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    connect(model, &PanelModel::gearMenuChanged, this, &GearMenu::rebuild);
}

// Defined here because the unique_ptr members need QMenu to be a complete type when they delete
// it.
GearMenu::~GearMenu() = default;

// The submenu is a child of the menu and the action group a child of the submenu, so deleting the
// menu frees them all. They are made once, and fill uses them again.
void GearMenu::make(Menu &menu)
{
    menu.menu = std::make_unique<QMenu>();
    menu.menu->setObjectName(QStringLiteral("gearMenu"));
    menu.menu->setAccessibleName(m_model->texts().settings);
    menu.floorMenu = new QMenu(menu.menu.get());
    menu.floorMenu->setObjectName(QStringLiteral("notifyFloorMenu"));
    menu.floorGroup = new QActionGroup(menu.floorMenu);
    fill(menu);
}

QMenu *GearMenu::menu()
{
    if (!m_popup.menu) {
        make(m_popup);
        connect(m_popup.menu.get(), &QMenu::aboutToHide, this, &GearMenu::closed);
    }
    return m_popup.menu.get();
}

QMenu *GearMenu::trayMenu()
{
    if (!m_tray.menu) {
        make(m_tray);
        m_tray.menu->setTitle(m_model->texts().name);
        connect(m_tray.menu.get(), &QMenu::aboutToShow, this, &GearMenu::trayMenuAboutToShow);
    }
    return m_tray.menu.get();
}

// Asks the member and not menu(), which would create the popup just to find it hidden.
bool GearMenu::isOpen() const
{
    return m_popup.menu && m_popup.menu->isVisible();
}

void GearMenu::popup(const QPointF &topRight)
{
    const QPoint corner = topRight.toPoint();
    // menu() is evaluated before the argument, so m_popup.menu exists when its width is read. With
    // the corner at x 1000 and a width of 240, the popup starts at 760 and its right edge meets
    // the corner.
    menu()->popup(QPoint(corner.x() - m_popup.menu->sizeHint().width(), corner.y()));
}

void GearMenu::rebuild()
{
    for (Menu *menu : {&m_popup, &m_tray}) {
        // A menu nobody has asked for yet is skipped; make fills it when its time comes.
        if (menu->menu)
            fill(*menu);
    }
}

void GearMenu::fill(Menu &menu)
{
    // clear deletes the actions the menu owns. The submenu's own action belongs to the submenu, so
    // it survives and addMenu can put it back.
    menu.menu->clear();
    menu.floorMenu->clear();
    for (const MenuItem &item : m_model->gearMenu()) {
        if (item.kind == MenuItem::Kind::separator) {
            menu.menu->addSeparator()->setObjectName(Presenters::lineName(item.line));
            continue;
        }
        if (item.kind == MenuItem::Kind::choice) {
            menu.floorMenu->setTitle(item.text);
            menu.floorMenu->menuAction()->setObjectName(Presenters::lineName(item.line));
            for (const Presenters::MenuOption &option : item.options) {
                QAction *action = menu.floorMenu->addAction(option.text);
                action->setObjectName(Presenters::optionName(option.severity));
                action->setCheckable(true);
                action->setChecked(option.checked);
                // The group is exclusive by default, so choosing one severity unchecks the others.
                action->setActionGroup(menu.floorGroup);
                // Queued: the menu is rebuilt after each action, which must not delete the action
                // while it is still emitting.
                connect(
                    action, &QAction::triggered, this,
                    [this, severity = option.severity](bool) {
                        m_model->setNotifyFloor(severity);
                        rebuild();
                    },
                    Qt::QueuedConnection);
            }
            menu.menu->addMenu(menu.floorMenu);
            continue;
        }
        QAction *action = menu.menu->addAction(item.text);
        action->setObjectName(Presenters::lineName(item.line));
        action->setEnabled(item.enabled);
        // Only toggles are checkable. For them the click has already switched the state when
        // triggered arrives, so run gets the new value: true if the switch was off.
        action->setCheckable(item.kind == MenuItem::Kind::toggle);
        action->setChecked(item.checked);
        connect(
            action, &QAction::triggered, this,
            [this, line = item.line](bool checked) {
                // The line was captured by value, since the item may be gone when the queued call
                // runs.
                run(line, checked);
                // A switch shows what the store holds afterwards, also when the store refused the
                // change and so announced nothing.
                rebuild();
            },
            Qt::QueuedConnection);
    }
}

void GearMenu::run(MenuLine line, bool checked)
{
    // There is no default case, so compilers can warn when a new MenuLine isn't handled.
    switch (line) {
    case MenuLine::notifyResolved:
        return m_model->setNotifyResolved(checked);
    case MenuLine::testNotification:
        return m_model->sendTestNotification();
    case MenuLine::visitWebsite:
        return m_model->visitWebsite();
    case MenuLine::contactSupport:
        return m_model->contactSupport();
    case MenuLine::copyDiagnostics:
        return m_model->copyDiagnostics();
    case MenuLine::checkForUpdates:
        return m_model->checkForUpdates();
    case MenuLine::launchAtLogin:
        return m_model->setLaunchAtLogin(checked);
    case MenuLine::signOut:
        return m_model->signOut();
    case MenuLine::quit:
        return m_model->quit();
    case MenuLine::signedInAs:
    case MenuLine::notifyFloor:
    case MenuLine::separator:
    case MenuLine::version:
        // Information lines and the submenu's title do nothing themselves.
        return;
    }
}
