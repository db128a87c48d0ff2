// The real quorvane on the Xvfb display: a second launch shows the running one's panel and
// ends, and the panel stays out of the taskbar and the pager.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

#include "TrayApp.h"
#include "platform/linux/SessionBusInstance.h"

namespace {

const QString busName = QStringLiteral("app.quorvane.Quorvane");

template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&free)>;

xcb_connection_t *x11()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char *name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x11(), xcb_intern_atom(x11(), 0, uint16_t(qstrlen(name)), name), nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray windowProperty(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(x11(), xcb_get_property(x11(), 0, window, name, type, 0, 1024), nullptr), &free);
    if (!reply)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// The mapped top-level windows of other clients whose title is `title`.
QList<xcb_window_t> shownWindows(const QByteArray &title)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11())).data->root;
    const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x11(), xcb_query_tree(x11(), root), nullptr),
                                                &free);
    QList<xcb_window_t> found;
    if (!tree)
        return found;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x11(), xcb_get_window_attributes(x11(), children[i]), nullptr), &free);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
            && windowProperty(children[i], atom("_NET_WM_NAME"), atom("UTF8_STRING")) == title)
            found.append(children[i]);
    }
    return found;
}

} // namespace

class WindowMannersTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondLaunchShowsTheFirstPanel()
    {
        const TrayApp first;
        QVERIFY(first.started());
        QVERIFY(shownWindows("Quorvane").isEmpty());

        // The second launch ends at once, quietly.
        QCOMPARE(first.askForPanel(), std::optional<QByteArray>(QByteArray()));
        QVERIFY(first.running());

        QTRY_COMPARE_WITH_TIMEOUT(shownWindows("Quorvane").size(), 1, 30'000);
        const QByteArray states =
            windowProperty(shownWindows("Quorvane").first(), atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
        const QList<xcb_atom_t> atoms(reinterpret_cast<const xcb_atom_t *>(states.constData()),
                                      reinterpret_cast<const xcb_atom_t *>(states.constData()) + states.size() / 4);
        QVERIFY(atoms.contains(atom("_NET_WM_STATE_SKIP_TASKBAR")));
        QVERIFY(atoms.contains(atom("_NET_WM_STATE_SKIP_PAGER")));
        // Qt's own state for the panel is kept beside ours.
        QVERIFY(atoms.contains(atom("_NET_WM_STATE_ABOVE")));
    }

    // Whoever holds the name first keeps it; a later claim asks the holder for its panel.
    void onlyTheFirstClaimHolds()
    {
        QDBusConnection firstBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("first"));
        SessionBusInstance first(firstBus);
        QVERIFY(first.claim());
        // The holder answers from its own thread, while the later launch waits for the answer.
        QThread holder;
        first.moveToThread(&holder);
        holder.start();
        QSignalSpy shown(&first, &SingleInstance::showPanelRequested);

        SessionBusInstance second(QDBusConnection::sessionBus());
        QVERIFY(!second.claim());
        QTRY_COMPARE(shown.size(), 1);

        holder.quit();
        holder.wait();
        first.moveToThread(thread());
        firstBus.unregisterService(busName);
        QDBusConnection::disconnectFromBus(QStringLiteral("first"));
        // With the name free again, the next launch is the one.
        SessionBusInstance third(QDBusConnection::sessionBus());
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(busName));
        QVERIFY(third.claim());
    }
};

QTEST_MAIN(WindowMannersTest)
#include "tst_window_manners.moc"
