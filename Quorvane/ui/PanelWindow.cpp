#include "ui/PanelWindow.h"

#include "store/StatusStore.h"

PanelWindow::PanelWindow(StatusStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

PanelWindow::~PanelWindow() = default;

void PanelWindow::toggle(const QRect &)
{
    m_store->refreshIfStale();
}
