// The real quorvane in a headless sway session. sway tiles every window it is not given a
// reason to float, so it shows how a compositor places the panel; and a tray host that starts
// after the app (waybar started later, or restarted) still gets the icon.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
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
    QDBusMessage get =
        QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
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

// One entry of a DBusMenu layout, (ia{sv}av), with its children.
struct MenuEntry
{
    int id = 0;
    QVariantMap properties;
    QList<MenuEntry> children;

    [[nodiscard]] QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    // The entry with this label, here or below.
    [[nodiscard]] const MenuEntry *find(const QString &text) const
    {
        if (label() == text)
            return this;
        for (const MenuEntry &child : children) {
            if (const MenuEntry *found = child.find(text))
                return found;
        }
        return nullptr;
    }
};

MenuEntry readMenuEntry(const QDBusArgument &argument)
{
    MenuEntry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children.append(readMenuEntry(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

QDBusMessage callMenu(const QString &service, const QString &path, const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10'000);
}

// The whole menu a host reads: after AboutToShow, as hosts ask before they show it.
std::optional<MenuEntry> menuLayout(const QString &service, const QString &path)
{
    callMenu(service, path, QStringLiteral("AboutToShow"), {0});
    const QDBusMessage reply = callMenu(service, path, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return std::nullopt;
    return readMenuEntry(reply.arguments().at(1).value<QDBusArgument>());
}

QString autostartEntry()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/app.quorvane.Quorvane.desktop");
}

} // namespace

class WaylandSessionTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("SWAYSOCK"), "runs in session.sh's wayland session"); }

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
                itemService(watcher), QStringLiteral("/StatusNotifierItem"),
                QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ContextMenu"));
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

    // Hosts that show an item's menu themselves (GNOME's AppIndicator extension, XFCE, LXQt,
    // waybar) find the gear menu as a DBusMenu at the item's Menu path, and a click there acts.
    void gearMenuIsExportedToTheHost()
    {
        const TrayApp app;
        QVERIFY(app.started());
        const StatusNotifierWatcherStandIn watcher;
        QTRY_COMPARE_WITH_TIMEOUT(watcher.registrations().size(), 1, 30'000);
        const QString item = itemService(watcher);
        const QString path = itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        QVERIFY2(path.startsWith(QLatin1Char('/')) && path != QLatin1String("/NO_DBUSMENU"), qPrintable(path));

        std::optional<MenuEntry> layout = menuLayout(item, path);
        QVERIFY(layout);
        for (const QString &label : {QStringLiteral("Launch at login"), QStringLiteral("Quit Quorvane")})
            QVERIFY2(layout->find(label), qPrintable(label + QStringLiteral(" is not in the menu")));
        const MenuEntry *launch = layout->find(QStringLiteral("Launch at login"));
        QCOMPARE(launch->properties.value(QStringLiteral("toggle-type")).toString(), QStringLiteral("checkmark"));
        QCOMPARE(launch->properties.value(QStringLiteral("toggle-state")).toInt(), 0);
        QVERIFY(!QFile::exists(autostartEntry()));

        const QDBusMessage clicked =
            callMenu(item, path, QStringLiteral("Event"),
                     {launch->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        QCOMPARE(clicked.type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(autostartEntry()), 10'000);
        // The menu shows what was done.
        QTRY_COMPARE_WITH_TIMEOUT(menuLayout(item, path)
                                      ->find(QStringLiteral("Launch at login"))
                                      ->properties.value(QStringLiteral("toggle-state"))
                                      .toInt(),
                                  1, 10'000);
        QFile::remove(autostartEntry());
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
