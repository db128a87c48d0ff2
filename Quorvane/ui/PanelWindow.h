#pragma once

#include <QObject>
#include <QRect>
#include <memory>

class StatusStore;

// The drop-down panel. The QML engine and the window are made when the panel is first shown.
class PanelWindow final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelWindow)

public:
    explicit PanelWindow(StatusStore *store, QObject *parent = nullptr);
    ~PanelWindow() override;

    // Shows the panel by the tray icon's geometry, or hides it when it is showing.
    void toggle(const QRect &trayGeometry);

private:
    StatusStore *m_store;
};
