#include "ui/QuorvaneApp.h"

QuorvaneApp::QuorvaneApp(QObject *parent)
    : QuorvaneApp(Platform::desktop(), parent)
{
}

QuorvaneApp::QuorvaneApp(const Platform &platform, QObject *parent)
    : QObject(parent)
    , m_store(Configuration::read(*platform.bundle), platform)
    , m_tray(&m_store)
    , m_panel(&m_store)
{
    connect(&m_tray, &TrayIcon::clicked, &m_panel, &PanelWindow::toggle);
    m_tray.show();
}
