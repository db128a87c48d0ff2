#include "ui/PanelWindow.h"

#include "platform/Platform.h"
#include "store/StatusStore.h"
#include "ui/GearMenu.h"
#include "ui/PanelModel.h"
#include "ui/SymbolImage.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

// Generated with the panel's QML module.
void qml_register_types_Quorvane_Panel();

namespace {

constexpr int panelWidth = 400;
// A click on the tray icon while the panel is open first takes the focus from the panel, which
// closes it; the click itself arrives right after and must not open it again.
constexpr qint64 reopenGuardMs = 300;

// "image://symbol/<name>/<rrggbb>": our symbols, tinted.
class SymbolProvider final : public QQuickImageProvider
{
public:
    SymbolProvider()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {
    }

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
        const int side = requestedSize.width() > 0 ? requestedSize.width() : 16;
        const QImage image = symbolImage(id.left(slash), side, QColor(QLatin1Char('#') + id.mid(slash + 1)));
        if (size)
            *size = image.size();
        return image;
    }
};

} // namespace

PanelWindow::PanelWindow(StatusStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

PanelWindow::~PanelWindow() = default;

PanelModel *PanelWindow::model()
{
    if (!m_model)
        m_model = std::make_unique<PanelModel>(m_store);
    return m_model.get();
}

QQuickWindow *PanelWindow::window() const
{
    return m_view.get();
}

bool PanelWindow::isShown() const
{
    return m_view && m_view->isVisible();
}

void PanelWindow::toggle(const QRect &trayGeometry)
{
    if (isShown()) {
        hide();
        return;
    }
    if (m_sinceFocusLoss.isValid() && m_sinceFocusLoss.elapsed() < reopenGuardMs)
        return;
    show(trayGeometry);
}

void PanelWindow::open()
{
    if (!isShown())
        show(m_trayGeometry);
}

void PanelWindow::popUpGearMenu(const QPoint &at)
{
    if (!m_view)
        create();
    m_model->update();
    m_gearMenu->menu()->popup(at);
}

void PanelWindow::create()
{
    // A panel this small needs no GPU; OpenGL would cost about 100 MB of resident memory. The
    // choice must come before the first Quick window, and only once.
    static bool softwareSelected = false;
    if (!softwareSelected) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        softwareSelected = true;
    }

    m_gearMenu = std::make_unique<GearMenu>(model());
    connect(m_gearMenu.get(), &GearMenu::closed, this, [this] {
        // The menu held the focus while it was open; taking it back lets a later click elsewhere
        // close the panel.
        QTimer::singleShot(0, this, [this] {
            if (isShown() && !m_view->isActive())
                m_view->requestActivate();
        });
    });

    // The module is linked in statically; nothing else would pull in its type registrations.
    static bool typesRegistered = false;
    if (!typesRegistered) {
        qml_register_types_Quorvane_Panel();
        typesRegistered = true;
    }
    // The engine's parent tells QML's `Panel` singleton which model it is; the engine still goes first.
    m_engine = std::make_unique<QQmlEngine>(m_model.get());
    m_engine->addImageProvider(QStringLiteral("symbol"), new SymbolProvider);

    m_view = std::make_unique<QQuickView>(m_engine.get(), nullptr);
    m_view->setInitialProperties({{QStringLiteral("gearMenu"), QVariant::fromValue(m_gearMenu.get())}});
    m_view->setTitle(QStringLiteral("Quorvane"));
    m_view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_view->setResizeMode(QQuickView::SizeViewToRootObject);
    m_view->setWidth(panelWidth);
    m_view->setSource(QUrl(QStringLiteral("qrc:/Quorvane/Panel/ui/qml/MenuContentView.qml")));
    m_view->installEventFilter(this);
    connect(m_view.get(), &QWindow::activeChanged, this, &PanelWindow::activeChanged);
    connect(m_view.get(), &QWindow::heightChanged, this, &PanelWindow::place);
}

void PanelWindow::show(const QRect &trayGeometry)
{
    if (!m_view)
        create();
    m_trayGeometry = trayGeometry;
    m_model->update();
    m_store->refreshIfStale();
    place();
    Platform::keepOffTaskbar(*m_view);
    m_view->show();
    m_view->raise();
    m_view->requestActivate();
}

void PanelWindow::hide()
{
    m_view->hide();
}

void PanelWindow::place()
{
    const QScreen *screen = m_trayGeometry.isEmpty() ? nullptr : QGuiApplication::screenAt(m_trayGeometry.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_view->setPosition(placement(m_trayGeometry, m_view->size(), screen->geometry(), screen->availableGeometry()));
}

QPoint PanelWindow::placement(const QRect &tray, const QSize &panel, const QRect &screen, const QRect &available)
{
    const auto keptOn = [&](QPoint at) {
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

void PanelWindow::activeChanged()
{
    if (m_view->isActive() || !m_view->isVisible() || m_gearMenu->isOpen())
        return;
    m_sinceFocusLoss.start();
    hide();
}

bool PanelWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view.get())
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
