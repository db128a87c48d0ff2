#pragma once

#include "ui/PanelModule.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QTimer>
#include <chrono>
#include <memory>

class DesktopShell;
class GearMenu;
class PanelModel;
class PanelView;
class QQuickWindow;
class QWindow;
class StatusStore;

// Controls the drop-down panel: a frameless, always-on-top window 400 px wide by the tray icon,
// holding MenuContentView. The QML engine and the window come from the panel's module (`module`, a
// file), loaded and made when the panel is first shown; most of the day the app is only an
// icon. Escape and focus loss (a click elsewhere) close it; every opening refreshes stale data.
// Once it has stayed closed for a quiet while the window and the engine are dropped and the
// freed memory goes back to the system; the next opening makes them again. The gear menu
// needs neither.
class PanelController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelController)

public:
    // How long the panel stays closed before its window and engine are dropped: long enough
    // that opening it again soon after costs nothing, short enough to give memory back within
    // the minute.
    static constexpr std::chrono::milliseconds defaultReleaseDelay = std::chrono::seconds(60);

    PanelController(StatusStore *store, DesktopShell &shell, const QString &module, QObject *parent = nullptr);
    ~PanelController() override;

    // Tests shorten the quiet while.
    void setReleaseDelay(std::chrono::milliseconds delay);

    // Shows the panel by the tray icon's geometry, or hides it when it is showing.
    void toggle(const QRect &trayGeometry);
    // Shows the panel when it is not showing, where the last click on the tray put it.
    void open();
    // Opens the gear menu at a point on the screen, as a right click on the tray icon does; where
    // the desktop cannot pop a menu up there (Wayland), shows the panel, which holds it.
    void popUpGearMenu(const QPoint &at);
    [[nodiscard]] bool isShown() const;

    // Made on first use; tests and benchmarks reach the panel's parts through these.
    [[nodiscard]] PanelModel *model();
    [[nodiscard]] GearMenu *gearMenu();
    // Null while there is no window: before the panel was first shown and once it was dropped.
    [[nodiscard]] QQuickWindow *window() const;

    // Where the panel goes: beside `tray` (the icon's geometry, or the point a click on it
    // happened), on the side away from the screen edge nearest to it, kept inside the available
    // area; its top-right corner where nothing is known of the tray.
    [[nodiscard]] static QPoint placement(const QRect &tray, const QSize &panel, const QRect &screen,
                                          const QRect &available);

Q_SIGNALS:
    // The panel's module could not be loaded, so no panel shows; `reason` is one line for the user.
    void unavailable(const QString &reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool create();
    void show(const QRect &trayGeometry);
    void hide();
    void place();
    void activeChanged();
    void visibleChanged(bool visible);
    void release();
    [[nodiscard]] QWindow *view() const;

    StatusStore *m_store;
    DesktopShell &m_shell;
    PanelModule m_module;
    QRect m_trayGeometry;
    QTimer m_releaseTimer;
    // Declared in this order so the window and its engine go before the objects they show.
    std::unique_ptr<PanelModel> m_model;
    std::unique_ptr<GearMenu> m_gearMenu;
    std::unique_ptr<PanelView> m_view;
    QElapsedTimer m_sinceFocusLoss;
};
