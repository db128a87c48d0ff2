// The real quorvane in a headless sway session. sway tiles every window it is not given a
// reason to float, so it shows how a compositor places the panel; and a tray host that starts
// after the app (waybar started later, or restarted) still gets the icon.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <optional>

#include "StatusNotifierWatcherStandIn.h"
#include "TrayApp.h"

namespace {

// The service of the one item registered with the watcher.
QString itemService(const StatusNotifierWatcherStandIn &watcher)
{
    return watcher.registeredItems().first().section(QLatin1Char('/'), 0, 0);
}

// The windows sway holds, as its tree gives them, from all workspaces.
QList<QJsonObject> swayWindows()
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree"), QStringLiteral("-r")});
    if (!swaymsg.waitForFinished(10'000) || swaymsg.exitCode() != 0)
        return {};
    QList<QJsonObject> windows;
    QList<QJsonObject> pending = {QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object()};
    while (!pending.isEmpty()) {
        const QJsonObject node = pending.takeLast();
        if (node.contains(QLatin1String("app_id")))
            windows.append(node);
        for (const QString &children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
            for (const QJsonValue &child : node.value(children).toArray())
                pending.append(child.toObject());
        }
    }
    return windows;
}

std::optional<QJsonObject> quorvaneWindow()
{
    for (const QJsonObject &window : swayWindows()) {
        if (window.value(QLatin1String("app_id")).toString() == QLatin1String("app.quorvane.Quorvane"))
            return window;
    }
    return std::nullopt;
}

QVariant itemProperty(const QString &item, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 10'000);
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
}

// The widest image in an item's IconPixmap, a(iiay).
int widestIcon(const QVariant &pixmaps)
{
    int widest = 0;
    const auto argument = pixmaps.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        argument.beginStructure();
        argument >> width >> height >> pixels;
        argument.endStructure();
        if (pixels.size() == qsizetype(width) * height * 4)
            widest = std::max(widest, width);
    }
    argument.endArray();
    return widest;
}

} // namespace

class WaylandSessionTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("SWAYSOCK"), "runs in session.sh's wayland session");
    }

    // A second launch shows the panel, and so does a right click on the icon here: a menu
    // without a window of ours under it would be a full-screen window, so the panel, which holds
    // the same menu, shows instead.
    void panelFloatsAsTitledDialog_data()
    {
        QTest::addColumn<bool>("rightClick");
        QTest::newRow("second launch") << false;
        QTest::newRow("right click on the icon") << true;
    }

    void panelFloatsAsTitledDialog()
    {
        QFETCH(bool, rightClick);
        const TrayApp app;
        QVERIFY(app.started());
        const StatusNotifierWatcherStandIn watcher;
        QTRY_COMPARE_WITH_TIMEOUT(watcher.registrations().size(), 1, 30'000);
        QVERIFY(!quorvaneWindow());

        if (rightClick) {
            QDBusMessage contextMenu = QDBusMessage::createMethodCall(
                itemService(watcher), QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                QStringLiteral("ContextMenu"));
            contextMenu << 1000 << 10;
            QCOMPARE(QDBusConnection::sessionBus().call(contextMenu, QDBus::Block, 10'000).type(),
                     QDBusMessage::ReplyMessage);
        } else {
            QVERIFY(app.askForPanel());
        }

        QTRY_VERIFY_WITH_TIMEOUT(quorvaneWindow(), 30'000);
        const QJsonObject panel = *quorvaneWindow();
        QCOMPARE(panel.value(QLatin1String("name")).toString(), QStringLiteral("Quorvane"));
        // Tiled, it would fill the screen beside whatever else is open.
        QCOMPARE(panel.value(QLatin1String("type")).toString(), QStringLiteral("floating_con"));
        QCOMPARE(panel.value(QLatin1String("fullscreen_mode")).toInt(), 0);
        const QJsonObject rect = panel.value(QLatin1String("rect")).toObject();
        QCOMPARE(rect.value(QLatin1String("width")).toInt(), 400);
        QVERIFY(rect.value(QLatin1String("height")).toInt() > 0);
        QVERIFY(rect.value(QLatin1String("height")).toInt() < 800);
    }

    void trayIconReachesLaterHost()
    {
        const TrayApp app;
        QVERIFY(app.started());

        // The panel starts after the app, and later starts again.
        for (int start = 0; start < 2; ++start) {
            const StatusNotifierWatcherStandIn watcher;
            QVERIFY(watcher.isRegistered());
            QTRY_COMPARE_WITH_TIMEOUT(watcher.registrations().size(), 1, 30'000);
            QVERIFY(app.owns(watcher.registrations().first().sender));
            // The item is there to be shown, with our icon.
            const QString item = itemService(watcher);
            QCOMPARE(itemProperty(item, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
            QVERIFY(widestIcon(itemProperty(item, QStringLiteral("IconPixmap"))) >= 16);
        }
    }
};

QTEST_GUILESS_MAIN(WaylandSessionTest)
#include "tst_wayland_session.moc"
