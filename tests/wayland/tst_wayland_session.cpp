// The real quorvane in a headless sway session. sway tiles every window it is not given a
// reason to float, so it shows how a compositor places the panel; and a tray host that starts
// after the app (waybar started later, or restarted) still gets the icon.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <memory>
#include <optional>

#include "StatusNotifierWatcherStandIn.h"

namespace {

const QString busName = QStringLiteral("app.quorvane.Quorvane");

// The first quorvane of the session, ended with the test.
class RunningApp
{
public:
    RunningApp()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(QUORVANE_BINARY), {});
    }
    ~RunningApp()
    {
        m_process.terminate();
        m_process.waitForFinished(30'000);
    }
    Q_DISABLE_COPY_MOVE(RunningApp)

    [[nodiscard]] static bool isUp() { return QDBusConnection::sessionBus().interface()->isServiceRegistered(busName); }
    // Whether a connection to the bus is one of this process's.
    [[nodiscard]] bool owns(const QString &connection) const
    {
        return QDBusConnection::sessionBus().interface()->servicePid(connection).value() == m_process.processId();
    }

private:
    QProcess m_process;
};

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
        if (window.value(QLatin1String("app_id")).toString() == QLatin1String("quorvane"))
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

    void panelFloatsAsTitledDialog()
    {
        const RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(RunningApp::isUp(), 30'000);
        QVERIFY(!quorvaneWindow());

        // A second launch shows the panel.
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QStringLiteral(QUORVANE_BINARY), {});
        QVERIFY(second.waitForFinished(30'000));
        QCOMPARE(second.exitCode(), 0);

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

    // A menu without a window of ours under it would be a full-screen window here; a right click
    // on the icon shows the panel, which holds the same menu, as a dialog.
    void rightClickShowsThePanel()
    {
        const RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(RunningApp::isUp(), 30'000);
        const StatusNotifierWatcherStandIn watcher;
        QTRY_COMPARE_WITH_TIMEOUT(watcher.registrations().size(), 1, 30'000);
        const QString item = watcher.registeredItems().first().section(QLatin1Char('/'), 0, 0);

        QDBusMessage contextMenu = QDBusMessage::createMethodCall(
            item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
            QStringLiteral("ContextMenu"));
        contextMenu << 1000 << 10;
        QCOMPARE(QDBusConnection::sessionBus().call(contextMenu, QDBus::Block, 10'000).type(), QDBusMessage::ReplyMessage);

        QTRY_VERIFY_WITH_TIMEOUT(quorvaneWindow(), 30'000);
        const QJsonObject panel = *quorvaneWindow();
        QCOMPARE(panel.value(QLatin1String("name")).toString(), QStringLiteral("Quorvane"));
        QCOMPARE(panel.value(QLatin1String("type")).toString(), QStringLiteral("floating_con"));
        QCOMPARE(panel.value(QLatin1String("rect")).toObject().value(QLatin1String("width")).toInt(), 400);
    }

    void trayIconReachesLaterHost()
    {
        const RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(RunningApp::isUp(), 30'000);

        // The panel starts after the app, and later starts again.
        for (int start = 0; start < 2; ++start) {
            const StatusNotifierWatcherStandIn watcher;
            QVERIFY(watcher.isRegistered());
            QTRY_COMPARE_WITH_TIMEOUT(watcher.registrations().size(), 1, 30'000);
            QVERIFY(app.owns(watcher.registrations().first().sender));
            // The item is there to be shown, with our icon.
            const QString item = watcher.registeredItems().first().section(QLatin1Char('/'), 0, 0);
            QCOMPARE(itemProperty(item, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
            QVERIFY(widestIcon(itemProperty(item, QStringLiteral("IconPixmap"))) >= 16);
        }
    }
};

QTEST_GUILESS_MAIN(WaylandSessionTest)
#include "tst_wayland_session.moc"
