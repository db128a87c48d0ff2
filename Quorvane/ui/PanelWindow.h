#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <memory>

class GearMenu;
class PanelModel;
class QQmlEngine;
class QQuickView;
class QQuickWindow;
class StatusStore;

// The drop-down panel: a frameless, always-on-top window 400 px wide by the tray icon, holding
// MenuContentView. The QML engine and the window are made when the panel is first shown; most
// of the day the app is only an icon. Escape and focus loss (a click elsewhere) close it; every
// opening refreshes stale data.
class PanelWindow final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelWindow)

public:
    explicit PanelWindow(StatusStore *store, QObject *parent = nullptr);
    ~PanelWindow() override;

    // Shows the panel by the tray icon's geometry, or hides it when it is showing.
    void toggle(const QRect &trayGeometry);
    // Shows the panel when it is not showing, where the last click on the tray put it.
    void open();
    // Opens the gear menu at a point on the screen, as a right click on the tray icon does.
    void popUpGearMenu(const QPoint &at);
    [[nodiscard]] bool isShown() const;

    // Made on first use; tests and benchmarks reach the panel's parts through these.
    [[nodiscard]] PanelModel *model();
    // Null until the panel was first shown.
    [[nodiscard]] QQuickWindow *window() const;
    [[nodiscard]] GearMenu *gearMenu() const { return m_gearMenu.get(); }

    // Where the panel goes: beside `tray` (the icon's geometry, or the point a click on it
    // happened), on the side away from the screen edge nearest to it, kept inside the available
    // area; its top-right corner where nothing is known of the tray.
    [[nodiscard]] static QPoint placement(const QRect &tray, const QSize &panel, const QRect &screen,
                                          const QRect &available);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void create();
    void show(const QRect &trayGeometry);
    void hide();
    void place();
    void activeChanged();

    StatusStore *m_store;
    QRect m_trayGeometry;
    // Declared in this order so the window goes before the engine, the engine before the objects
    // it shows.
    std::unique_ptr<PanelModel> m_model;
    std::unique_ptr<GearMenu> m_gearMenu;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickView> m_view;
    QElapsedTimer m_sinceFocusLoss;
};
