#pragma once

#include "store/StatusStore.h"
#include "ui/PanelWindow.h"
#include "ui/TrayIcon.h"

#include <QObject>

// The tray application: one store for the life of the process, its tray item and its panel.
class QuorvaneApp final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuorvaneApp)

public:
    // On the desktop's own services, with the bundle's configuration.
    explicit QuorvaneApp(QObject *parent = nullptr);

    [[nodiscard]] StatusStore &store() { return m_store; }

private:
    QuorvaneApp(const Platform &platform, QObject *parent);

    StatusStore m_store;
    TrayIcon m_tray;
    PanelWindow m_panel;
};
