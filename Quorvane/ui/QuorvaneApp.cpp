#include "ui/QuorvaneApp.h"

QuorvaneApp::QuorvaneApp(QObject *parent)
    : QObject(parent)
    , m_tray(&m_store)
    , m_panel(&m_store)
{
    connect(&m_tray, &TrayIcon::clicked, &m_panel, &PanelWindow::toggle);
    m_tray.show();
}
