// The panel's Qt Quick side, built as the shared module the tray app loads the first time the
// panel shows: the QML engine, the window and the image provider for our symbols.

#include "ui/PanelView.h"
#include "ui/quick/ButtonAccessible.h"
#include "ui/quick/PanelTypes.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QtMath>
#include <QQuickImageProvider>
#include <QQuickView>

namespace {

constexpr int panelWidth = 400;

// "image://symbol/<name>/<rrggbb>": our symbols, tinted.
class SymbolProvider final : public QQuickImageProvider
{
public:
    explicit SymbolProvider(SymbolPainter paint)
        : QQuickImageProvider(QQuickImageProvider::Image)
        , m_paint(paint)
    {}

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
        const int side = requestedSize.width() > 0 ? requestedSize.width() : 16;
        const QImage image = m_paint(id.left(slash), side, QColor(QLatin1Char('#') + id.mid(slash + 1)), 1);
        if (size)
            *size = image.size();
        return image;
    }

private:
    SymbolPainter m_paint;
};

class QuickPanelView final : public PanelView
{
public:
    QuickPanelView(PanelModel *model, GearMenu *gearMenu, SymbolPainter symbols)
        // The engine's parent tells QML's `Panel` singleton which model it is; the engine still
        // goes with this view, before the model.
        : m_model(model)
        , m_engine(std::make_unique<QQmlEngine>(model))
    {
        // The model follows the store while this view exists, and has its lists before QML reads them.
        model->setViewed(true);
        m_engine->addImageProvider(QStringLiteral("symbol"), new SymbolProvider(symbols));
        m_view = std::make_unique<QQuickView>(m_engine.get(), nullptr);
        m_view->setInitialProperties({{QStringLiteral("gearMenu"), QVariant::fromValue(gearMenu)}});
        m_view->setTitle(model->texts().name);
        m_view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_view->setResizeMode(QQuickView::SizeViewToRootObject);
        m_view->setWidth(panelWidth);
        m_view->setSource(QUrl(QStringLiteral("qrc:/Quorvane/Panel/qml/MenuContentView.qml")));
        if (QQuickItem *root = m_view->rootObject()) {
            QObject::connect(root, &QQuickItem::heightChanged, m_view.get(), [this, root] { fitTo(root); });
            fitTo(root);
        }
    }

    ~QuickPanelView() override
    {
        m_view.reset();
        m_engine.reset();
        m_model->setViewed(false);
    }

    [[nodiscard]] QWindow *window() const override { return m_view.get(); }
    [[nodiscard]] QQuickWindow *quickWindow() const override { return m_view.get(); }

private:
    // The window is exactly as large as its content, on every platform: a Wayland compositor
    // otherwise keeps the size it first configured (sway cut the footer off a panel that grew),
    // and a window whose least and largest sizes are one is a fixed-size dialog that tiling
    // compositors float. The limits move first, since Qt keeps a new size within them.
    void fitTo(const QQuickItem *root)
    {
        const QSize size(panelWidth, qCeil(root->height()));
        m_view->setMinimumSize(size);
        m_view->setMaximumSize(size);
        m_view->resize(size);
    }

    PanelModel *m_model;
    // In this order, so the window goes before its engine.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickView> m_view;
};

} // namespace

PanelModel *PanelModelForeign::create(QQmlEngine *engine, QJSEngine *)
{
    // After Qt Quick's own accessibility, which its module installs when QML first imports it,
    // before anything asks for `Panel`.
    installButtonAccessibility();
    auto *model = qobject_cast<PanelModel *>(engine->parent());
    Q_ASSERT(model);
    // The window owns the model; the engine must not delete it.
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    return model;
}

class QuickPanelFactory final : public QObject, public PanelViewFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PanelViewFactory_iid)
    Q_INTERFACES(PanelViewFactory)

public:
    QuickPanelFactory()
    {
        // A panel this small needs no GPU; OpenGL would cost about 100 MB of resident memory.
        // The choice must come before the first Quick window.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }

    [[nodiscard]] std::unique_ptr<PanelView> create(PanelModel *model, GearMenu *gearMenu,
                                                    SymbolPainter symbols) override
    {
        return std::make_unique<QuickPanelView>(model, gearMenu, symbols);
    }
};

#include "QuickPanel.moc"
