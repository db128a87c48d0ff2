// The panel's Qt Quick side, built as the shared module the tray app loads the first time the
// panel shows: the QML engine, the window, the image provider for our symbols and what
// assistive tools see of its buttons.

#include "ui/PanelView.h"
#include "ui/quick/PanelTypes.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaProperty>
#include <QQmlEngine>
#include <QQuickItem>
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
    {
    }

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
        : m_engine(std::make_unique<QQmlEngine>(model))
    {
        m_engine->addImageProvider(QStringLiteral("symbol"), new SymbolProvider(symbols));
        m_view = std::make_unique<QQuickView>(m_engine.get(), nullptr);
        m_view->setInitialProperties({{QStringLiteral("gearMenu"), QVariant::fromValue(gearMenu)}});
        m_view->setTitle(QStringLiteral("Quorvane"));
        m_view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_view->setResizeMode(QQuickView::SizeViewToRootObject);
        m_view->setWidth(panelWidth);
        m_view->setSource(QUrl(QStringLiteral("qrc:/Quorvane/Panel/ui/qml/MenuContentView.qml")));
    }

    [[nodiscard]] QWindow *window() const override { return m_view.get(); }
    [[nodiscard]] QQuickWindow *quickWindow() const override { return m_view.get(); }

private:
    // In this order, so the window goes before its engine.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickView> m_view;
};

// Tells assistive tools when its button opens or closes, so a screen reader says so at once.
class ExpandedAnnouncer final : public QObject
{
    Q_OBJECT

public:
    explicit ExpandedAnnouncer(QQuickItem *button)
        : QObject(button)
    {
        const QMetaObject *type = button->metaObject();
        const QMetaProperty expanded = type->property(type->indexOfProperty("expanded"));
        connect(button, expanded.notifySignal(), this, metaObject()->method(metaObject()->indexOfSlot("changed()")));
    }

private Q_SLOTS:
    void changed()
    {
        QAccessible::State state;
        state.expanded = true;
        QAccessibleStateChangeEvent event(parent(), state);
        QAccessible::updateAccessibility(&event);
    }
};

class ButtonAccessible final : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit ButtonAccessible(QQuickItem *item)
        : QAccessibleObject(item)
    {
        if (item->metaObject()->indexOfProperty("expanded") >= 0)
            new ExpandedAnnouncer(item);
    }

    [[nodiscard]] QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }

    QWindow *window() const override { return item()->window(); }
    QRect rect() const override
    {
        if (!item()->window())
            return {};
        const QRectF scene = item()->mapRectToScene(QRectF(0, 0, item()->width(), item()->height()));
        return QRect(item()->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }
    QAccessibleInterface *parent() const override
    {
        for (QQuickItem *above = item()->parentItem(); above; above = above->parentItem()) {
            if (QAccessibleInterface *found = QAccessible::queryAccessibleInterface(above))
                return found;
        }
        return QAccessible::queryAccessibleInterface(item()->window());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        const QObject *attached = nullptr;
        for (const QObject *child : item()->children()) {
            if (child->inherits("QQuickAccessibleAttached"))
                attached = child;
        }
        if (!attached)
            return {};
        if (kind == QAccessible::Name)
            return attached->property("name").toString();
        if (kind == QAccessible::Description)
            return attached->property("description").toString();
        return {};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        state.focused = item()->hasActiveFocus();
        state.disabled = !item()->isEnabled();
        state.invisible = !item()->isVisible() || !item()->window() || !item()->window()->isVisible();
        const QVariant expanded = item()->property("expanded");
        state.expandable = expanded.isValid();
        state.expanded = expanded.toBool();
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return QAccessibleObject::interface_cast(type);
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString &action) override
    {
        if (!item()->isEnabled())
            return;
        if (action == pressAction())
            QMetaObject::invokeMethod(item(), "clicked");
        else if (action == setFocusAction())
            item()->forceActiveFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// ButtonBase is known by its quiet-focus flag and its click signal.
QAccessibleInterface *buttonFactory(const QString &, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || item->metaObject()->indexOfProperty("quietFocus") < 0
        || item->metaObject()->indexOfSignal("clicked()") < 0)
        return nullptr;
    return new ButtonAccessible(item);
}

} // namespace

PanelModel *PanelModelForeign::create(QQmlEngine *engine, QJSEngine *)
{
    // The last factory installed is asked first: this one goes in after Qt Quick's, which its
    // module installs when QML first imports it, before anything asks for `Panel`.
    QAccessible::installFactory(buttonFactory);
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

    [[nodiscard]] std::unique_ptr<PanelView> create(PanelModel *model, GearMenu *gearMenu, SymbolPainter symbols) override
    {
        return std::make_unique<QuickPanelView>(model, gearMenu, symbols);
    }
};

#include "QuickPanel.moc"
