/*
 * Shows the panel's window beside the tray icon, hides it, and drops it once it has stayed hidden
 * for the release delay. A tray click enters through toggle() and leads to show(), which makes the
 * view if there is none, updates the model, and places and shows the window. The window's own
 * signals drive the rest: losing the focus hides it, hiding starts the release timer, and
 * release() destroys the view. The model and the gear menu outlive the view, so the next create()
 * hands the same two to a new one.
 */
#include "ui/PanelController.h"

#include "platform/DesktopShell.h"
#include "store/StatusStore.h"
#include "ui/GearMenu.h"
#include "ui/PanelModel.h"
#include "ui/PanelView.h"
#include "ui/SymbolImage.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QWindow>

namespace {

// A click on the tray icon while the panel is open first takes the focus from the panel, which
// closes it; the click itself arrives right after and must not open it again.
constexpr qint64 reopenGuardMs = 300;

} // namespace

PanelController::PanelController(StatusStore *store, DesktopShell &shell, const QString &module, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_shell(shell)
    , m_module(module)
{
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(defaultReleaseDelay);
    connect(&m_releaseTimer, &QTimer::timeout, this, &PanelController::release);
}

PanelController::~PanelController() = default;

void PanelController::setReleaseDelay(std::chrono::milliseconds delay)
{
    m_releaseTimer.setInterval(delay);
}

PanelModel *PanelController::model()
{
    if (!m_model)
        m_model = std::make_unique<PanelModel>(m_store, m_shell);
    return m_model.get();
}

GearMenu *PanelController::gearMenu()
{
    if (!m_gearMenu) {
        // Calling model() here also sets m_model, which the handler below uses without a check.
        m_gearMenu = std::make_unique<GearMenu>(model());
        connect(m_gearMenu.get(), &GearMenu::trayMenuAboutToShow, this, [this] { m_model->update(); });
        connect(m_gearMenu.get(), &GearMenu::closed, this, [this] {
            // The menu held the focus while it was open; taking it back lets a later click
            // elsewhere close the panel.
            QTimer::singleShot(0, this, [this] {
                // The panel may have been hidden or released before this runs; isShown() also
                // rules out a null view().
                if (isShown() && !view()->isActive())
                    view()->requestActivate();
            });
        });
    }
    return m_gearMenu.get();
}

QQuickWindow *PanelController::window() const
{
    return m_view ? m_view->quickWindow() : nullptr;
}

QWindow *PanelController::view() const
{
    return m_view ? m_view->window() : nullptr;
}

bool PanelController::isShown() const
{
    return m_view && view()->isVisible();
}

void PanelController::toggle(const QRect &trayGeometry)
{
    if (isShown()) {
        hide();
        return;
    }
    // With the focus lost at 0 ms, a click at 120 ms is ignored and one at 350 ms opens the panel.
    // The timer is invalid until the first focus loss.
    if (m_sinceFocusLoss.isValid() && m_sinceFocusLoss.elapsed() < reopenGuardMs)
        return;
    show(trayGeometry);
}

void PanelController::open()
{
    // The reopen guard does not apply here. Until show() has stored a geometry, m_trayGeometry is
    // empty and the panel goes to the top-right corner.
    if (!isShown())
        show(m_trayGeometry);
}

void PanelController::popUpGearMenu(const QPoint &at)
{
    if (!m_shell.popUpMenusFreely()) {
        open();
        return;
    }
    // This must come before the update: it makes the model if there is none yet.
    GearMenu *menu = gearMenu();
    m_model->update();
    menu->menu()->popup(at);
}

bool PanelController::create()
{
    PanelViewFactory *factory = m_module.factory();
    if (!factory) {
        // m_view stays null, so the next show() tries the module again.
        Q_EMIT unavailable(m_module.error());
        return false;
    }
    m_view = factory->create(model(), gearMenu(), &symbolImage);
    QWindow *window = view();
    window->installEventFilter(this);
    connect(window, &QWindow::activeChanged, this, &PanelController::activeChanged);
    // Above a bottom bar the panel's top depends on its height, so a new height needs a new
    // position.
    connect(window, &QWindow::heightChanged, this, &PanelController::place);
    connect(window, &QWindow::visibleChanged, this, &PanelController::visibleChanged);
    return true;
}

void PanelController::show(const QRect &trayGeometry)
{
    if (!m_view && !create())
        return;
    m_trayGeometry = trayGeometry;
    // A direct call, so the values are current before the window appears; the model's queued
    // update would run only later.
    m_model->update();
    m_store->refreshIfStale();
    place();
    QWindow *window = view();
    m_shell.keepOffTaskbar(*window);
    m_shell.floatAsDialog(*window);
    window->show();
    window->raise();
    window->requestActivate();
}

void PanelController::hide()
{
    view()->hide();
}

void PanelController::visibleChanged(bool visible)
{
    // Reopening cancels the countdown, so the delay is counted from the latest hide.
    if (visible)
        m_releaseTimer.stop();
    else
        m_releaseTimer.start();
}

void PanelController::release()
{
    if (isShown())
        return;
    QWindow *window = view();
    // Both ties are cut before the reset: reset() empties m_view before it deletes the view, and a
    // late signal would make activeChanged() or place() use a null view().
    window->removeEventFilter(this);
    window->disconnect(this);
    m_view.reset();
    // The engine leaves some of its objects to be deleted later; they go now, so that their
    // memory is free before the heap is trimmed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_shell.trimHeap();
}

void PanelController::place()
{
    // screenAt() gives null for a point on no screen; the primary screen then stands in.
    const QScreen *screen = m_trayGeometry.isEmpty() ? nullptr : QGuiApplication::screenAt(m_trayGeometry.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QWindow *window = view();
    window->setPosition(placement(m_trayGeometry, window->size(), screen->geometry(), screen->availableGeometry()));
}

QPoint PanelController::placement(const QRect &tray, const QSize &panel, const QRect &screen, const QRect &available)
{
    const auto keptOn = [&](QPoint at) {
        // QRect::right() is left + width - 1, hence the + 1. On an area 1920 wide a 400 px panel
        // gets x = 1520 at most.
        at.setX(qBound(available.left(), at.x(), available.right() + 1 - panel.width()));
        at.setY(qBound(available.top(), at.y(), available.bottom() + 1 - panel.height()));
        return at;
    };
    if (tray.isEmpty())
        return keptOn(QPoint(available.right() + 1 - panel.width(), available.top()));

    enum class Edge { Top, Bottom, Left, Right };
    // The bar that holds the tray reserves a strip of the screen, and the strip the icon lies in
    // names its edge, even for a pointer in a corner. Without one, the nearest edge does.
    const auto edge = [&] {
        if (tray.top() > available.bottom())
            return Edge::Bottom;
        if (tray.bottom() < available.top())
            return Edge::Top;
        if (tray.left() > available.right())
            return Edge::Right;
        if (tray.right() < available.left())
            return Edge::Left;
        // Equal distances go to the first match in the order top, bottom, left, right.
        const int toTop = tray.top() - screen.top();
        const int toBottom = screen.bottom() - tray.bottom();
        const int toLeft = tray.left() - screen.left();
        const int toRight = screen.right() - tray.right();
        const int nearest = std::min({toTop, toBottom, toLeft, toRight});
        if (nearest == toTop)
            return Edge::Top;
        if (nearest == toBottom)
            return Edge::Bottom;
        return nearest == toLeft ? Edge::Left : Edge::Right;
    }();
    // For a 24 px icon at (1800, 1040) under an area 1920 by 1040, a 400 by 300 panel is centred
    // at x = 1811 - 200 = 1611, which keptOn() lowers to 1520; its y is 1040 - 300 = 740.
    const int centredX = tray.center().x() - panel.width() / 2;
    switch (edge) {
    case Edge::Top:
        return keptOn(QPoint(centredX, tray.bottom() + 1));
    case Edge::Bottom:
        return keptOn(QPoint(centredX, tray.top() - panel.height()));
    case Edge::Left:
        return keptOn(QPoint(tray.right() + 1, tray.top()));
    case Edge::Right:
        break;
    }
    return keptOn(QPoint(tray.left() - panel.width(), tray.top()));
}

void PanelController::activeChanged()
{
    // An open gear menu takes the focus too, and must not close the panel. create() has made
    // m_gearMenu before this handler is connected.
    if (view()->isActive() || !view()->isVisible() || m_gearMenu->isOpen())
        return;
    m_sinceFocusLoss.start();
    hide();
}

bool PanelController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != view())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            hide();
            return true;
        }
        break;
    case QEvent::ApplicationPaletteChange:
    case QEvent::ApplicationFontChange:
        // The desktop switched between light and dark, or its font changed.
        m_model->update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
