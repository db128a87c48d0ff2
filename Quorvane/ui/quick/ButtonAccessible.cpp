/*
 * Gives Qt accessibility an interface for Quick items that have a "quietFocus" property and a
 * "clicked()" signal. Once the factory is installed, Qt passes it an object when an interface is
 * wanted, and it answers with an adapter that reads the item afresh on each call and keeps no copy
 * of its state. Actions go the other way, from the assistive tool through the adapter to the item.
 * An item with an "expanded" property also gets a child object that reports its changes, but only
 * from the adapter's creation on.
 */
#include "ui/quick/ButtonAccessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Tells assistive tools when its button opens or closes, so a screen reader says so at once.
class ExpandedAnnouncer final : public QObject
{
    Q_OBJECT

public:
    // The button must have an "expanded" property, which the caller checks first. As the button's
    // child, this object goes when the button does.
    explicit ExpandedAnnouncer(QQuickItem *button)
        : QObject(button)
    {
        const QMetaObject *type = button->metaObject();
        const QMetaProperty expanded = type->property(type->indexOfProperty("expanded"));
        // The notify signal is known only at run time, so the slot too is looked up as a
        // QMetaMethod; that needs its exact signature, "changed()".
        connect(button, expanded.notifySignal(), this, metaObject()->method(metaObject()->indexOfSlot("changed()")));
    }

private Q_SLOTS:
    void changed()
    {
        QAccessible::State state;
        // In this event a set flag means "this state changed", not its new value, so it is true on
        // closing as well; the new value comes from state().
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
        // Ancestors without an interface of their own are passed over; the window is the last
        // resort.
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
        // QML's attached Accessible object is a child of the item, and its class is private to Qt
        // Quick, hence the match by class name.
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
        // Without the property the QVariant is invalid, which gives both flags false; a closed
        // menu button gives expandable true, expanded false.
        const QVariant expanded = item()->property("expanded");
        state.expandable = expanded.isValid();
        state.expanded = expanded.toBool();
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The action interface is a second base at its own address, so the cast must come before
        // the pointer turns into void*.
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

QAccessibleInterface *buttonFactory(const QString &, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    // Null leaves the object to the factories installed earlier.
    if (!item || item->metaObject()->indexOfProperty("quietFocus") < 0
        || item->metaObject()->indexOfSignal("clicked()") < 0)
        return nullptr;
    return new ButtonAccessible(item);
}

} // namespace

void installButtonAccessibility()
{
    QAccessible::installFactory(buttonFactory);
}

#include "ButtonAccessible.moc"
