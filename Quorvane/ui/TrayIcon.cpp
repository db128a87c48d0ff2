#include "ui/TrayIcon.h"

#include "store/StatusStore.h"
#include "ui/Presenters.h"

TrayIcon::TrayIcon(StatusStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT clicked(m_icon.geometry());
    });
    update();
}

void TrayIcon::show()
{
    m_icon.show();
}

void TrayIcon::update()
{
    m_icon.setToolTip(Presenters::headline(m_store->signedIn(), m_store->status()));
}
