#include "ui/QuorvaneApp.h"

QuorvaneApp::QuorvaneApp(const std::optional<QString> &panelModule, QObject *parent)
    : QuorvaneApp(Platform::desktop(), panelModule, parent)
{
}

QuorvaneApp::QuorvaneApp(const Platform &platform, const std::optional<QString> &panelModule, QObject *parent)
    : QObject(parent)
    , m_colorScheme(Platform::desktopColorScheme())
    , m_palette(m_colorScheme.get())
    , m_store(Configuration::read(*platform.bundle), platform)
    , m_systemTray(Platform::desktopTray())
    , m_panel(&m_store, panelModule.value_or(PanelModule::inBundle(platform.bundle->location())))
{
    // Without its module the panel can't show; the desktop's notification says why.
    connect(&m_panel, &PanelWindow::unavailable, this, [notifications = platform.notifications](const QString &reason) {
        notifications->post(Notification{QStringLiteral("panel-unavailable"), QStringLiteral("Quorvane"), reason,
                                         QString(), QVariantMap()});
    });
    connect(platform.notifications.get(), &NotificationCenter::clicked, this, &QuorvaneApp::notificationClicked);
    connect(m_systemTray.get(), &SystemTray::trayHostAppeared, this, &QuorvaneApp::showTrayIcon);
    if (m_systemTray->isReady())
        showTrayIcon();
}

void QuorvaneApp::showTrayIcon()
{
    // Once made, the icon stays: Qt registers it again with a tray host that restarts.
    if (m_tray)
        return;
    m_tray = std::make_unique<TrayIcon>(&m_store);
    m_tray->setMenu(m_panel.trayMenu());
    connect(m_tray.get(), &TrayIcon::clicked, &m_panel, &PanelWindow::toggle);
    connect(m_tray.get(), &TrayIcon::contextMenuRequested, &m_panel, &PanelWindow::popUpGearMenu);
    m_tray->show();
}

void QuorvaneApp::showPanel()
{
    m_panel.open();
}

void QuorvaneApp::notificationClicked(const QVariantMap &userInfo)
{
    // The store opens the page of a notification that names one; the others are about the app
    // itself, so the click shows the app.
    if (!userInfo.contains(QStringLiteral("url")))
        showPanel();
}
