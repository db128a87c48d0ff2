#include "ui/GearMenu.h"

#include "ui/PanelModel.h"

#include <QActionGroup>
#include <QMenu>

using Presenters::MenuItem;

GearMenu::GearMenu(PanelModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    connect(model, &PanelModel::gearMenuChanged, this, &GearMenu::rebuild);
}

GearMenu::~GearMenu() = default;

QMenu *GearMenu::menu()
{
    if (!m_menu) {
        m_menu = std::make_unique<QMenu>();
        m_menu->setObjectName(QStringLiteral("gearMenu"));
        m_menu->setAccessibleName(QStringLiteral("Settings"));
        m_floorMenu = new QMenu(m_menu.get());
        m_floorMenu->setObjectName(QStringLiteral("notifyFloorMenu"));
        m_floorGroup = new QActionGroup(m_floorMenu);
        connect(m_menu.get(), &QMenu::aboutToHide, this, &GearMenu::closed);
        rebuild();
    }
    return m_menu.get();
}

bool GearMenu::isOpen() const
{
    return m_menu && m_menu->isVisible();
}

void GearMenu::popup(const QPointF &topRight)
{
    const QPoint corner = topRight.toPoint();
    menu()->popup(QPoint(corner.x() - m_menu->sizeHint().width(), corner.y()));
}

void GearMenu::rebuild()
{
    if (!m_menu)
        return;
    m_menu->clear();
    m_floorMenu->clear();
    for (const MenuItem &item : m_model->gearMenu()) {
        if (item.kind == MenuItem::Kind::separator) {
            m_menu->addSeparator()->setObjectName(item.id);
            continue;
        }
        if (item.kind == MenuItem::Kind::choice) {
            m_floorMenu->setTitle(item.text);
            m_floorMenu->menuAction()->setObjectName(item.id);
            for (const Presenters::MenuOption &option : item.options) {
                QAction *action = m_floorMenu->addAction(option.text);
                action->setObjectName(option.id);
                action->setCheckable(true);
                action->setChecked(option.checked);
                action->setActionGroup(m_floorGroup);
                // Queued: the menu is rebuilt after each action, which must not delete the action
                // while it is still emitting.
                connect(action, &QAction::triggered, this, [this, id = option.id](bool) { activate(id, true); },
                        Qt::QueuedConnection);
            }
            m_menu->addMenu(m_floorMenu);
            continue;
        }
        QAction *action = m_menu->addAction(item.text);
        action->setObjectName(item.id);
        action->setEnabled(item.enabled);
        action->setCheckable(item.kind == MenuItem::Kind::toggle);
        action->setChecked(item.checked);
        connect(action, &QAction::triggered, this, [this, id = item.id](bool checked) { activate(id, checked); },
                Qt::QueuedConnection);
    }
}

void GearMenu::activate(const QString &id, bool checked)
{
    run(id, checked);
    // A switch shows what the store holds afterwards, also when the store refused the change
    // and so announced nothing.
    rebuild();
}

void GearMenu::run(const QString &id, bool checked)
{
    for (const Severity severity : allSeverities) {
        if (id == QStringLiteral("notifyFloor.") + severityName(severity))
            return m_model->setNotifyFloor(severity);
    }
    if (id == QLatin1String("notifyResolved"))
        m_model->setNotifyResolved(checked);
    else if (id == QLatin1String("testNotification"))
        m_model->sendTestNotification();
    else if (id == QLatin1String("visitWebsite"))
        m_model->visitWebsite();
    else if (id == QLatin1String("contactSupport"))
        m_model->contactSupport();
    else if (id == QLatin1String("checkForUpdates"))
        m_model->checkForUpdates();
    else if (id == QLatin1String("launchAtLogin"))
        m_model->setLaunchAtLogin(checked);
    else if (id == QLatin1String("signOut"))
        m_model->signOut();
    else if (id == QLatin1String("quit"))
        m_model->quit();
}
