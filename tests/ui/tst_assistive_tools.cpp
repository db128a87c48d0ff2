// The real tray app as an assistive tool meets it over AT-SPI: the accessibility bus of the
// session (at-spi-bus-launcher), the app's tree read and its actions done over D-Bus, as a
// screen reader does from its own process.

#include "TrayApp.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>
#include <optional>

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

struct Node
{
    QString service;
    QString path;
};

QDBusMessage ask(const QDBusConnection &bus, const Node &node, const QString &interface, const QString &method,
                 const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, 10'000);
}

QString nameOf(const QDBusConnection &bus, const Node &node)
{
    const QDBusMessage reply = ask(bus, node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                   {accessibleInterface, QStringLiteral("Name")});
    return reply.arguments().isEmpty() ? QString()
                                       : reply.arguments().first().value<QDBusVariant>().variant().toString();
}

QList<Node> childrenOf(const QDBusConnection &bus, const Node &node)
{
    const QDBusMessage reply = ask(bus, node, accessibleInterface, QStringLiteral("GetChildren"));
    QList<Node> children;
    if (reply.arguments().isEmpty())
        return children;
    const auto argument = reply.arguments().first().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        Node child;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> child.service >> path;
        argument.endStructure();
        child.path = path.path();
        children.append(child);
    }
    argument.endArray();
    return children;
}

// How many top-level windows of the app the X server holds, as xwininfo lists them.
int appWindows()
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    if (!xwininfo.waitForFinished(10'000))
        return -1;
    return int(
        QString::fromUtf8(xwininfo.readAllStandardOutput()).count(QStringLiteral("(\"quorvane\" \"Quorvane\")")));
}

// Whether the element's states include ACTIVE (bit 1 of the first word of GetState).
bool isActive(const QDBusConnection &bus, const Node &node)
{
    const QDBusMessage reply = ask(bus, node, accessibleInterface, QStringLiteral("GetState"));
    if (reply.arguments().isEmpty())
        return false;
    const auto argument = reply.arguments().first().value<QDBusArgument>();
    QList<uint> words;
    argument >> words;
    return !words.isEmpty() && (words.first() & (1u << 1)) != 0;
}

// The first element below `root` with this name, depth first.
std::optional<Node> find(const QDBusConnection &bus, const Node &root, const QString &name, int depth = 0)
{
    for (const Node &child : childrenOf(bus, root)) {
        if (nameOf(bus, child) == name)
            return child;
        if (depth < 12) {
            if (const std::optional<Node> found = find(bus, child, name, depth + 1))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace

class AssistiveToolsTest final : public QObject
{
    Q_OBJECT

private:
    QProcess m_launcher;
    QString m_address;

private Q_SLOTS:
    void initTestCase()
    {
        m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
        QVERIFY2(m_launcher.waitForStarted(), "at-spi-bus-launcher did not start (Debian package at-spi2-core)");
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")), 10'000);
        const QDBusMessage address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        QVERIFY(!address.arguments().isEmpty());
        m_address = address.arguments().first().toString();
        // As when the user turned a screen reader on before logging in.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }

    void cleanupTestCase()
    {
        m_launcher.terminate();
        m_launcher.waitForFinished();
    }

    // The gear's Press opens its menu, as Enter does, also when the tool was there as the
    // panel first loaded.
    void pressOnTheGearOpensItsMenu()
    {
        const TrayApp app;
        QVERIFY(app.started());
        QVERIFY(app.askForPanel());
        const QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("a11y"));
        QVERIFY(bus.isConnected());

        std::optional<Node> gear;
        std::optional<Node> appRoot;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     for (const QString &service : bus.interface()->registeredServiceNames().value()) {
                                         if (!service.startsWith(QLatin1Char(':')))
                                             continue;
                                         const Node root{service, rootPath};
                                         if (nameOf(bus, root) != QLatin1String("Quorvane"))
                                             continue;
                                         appRoot = root;
                                         gear = find(bus, root, QStringLiteral("Settings"));
                                     }
                                     return gear.has_value();
                                 }()),
                                 30'000);
        const int windows = appWindows();
        // A tool acts in the window the user is in: the panel, once it is the active one.
        QTRY_VERIFY_WITH_TIMEOUT(isActive(bus, childrenOf(bus, *appRoot).value(0)), 10'000);

        const QDBusMessage pressed =
            ask(bus, *gear, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0});
        QCOMPARE(pressed.type(), QDBusMessage::ReplyMessage);
        // The menu is a window of the app's own beside the panel.
        QTRY_VERIFY_WITH_TIMEOUT(appWindows() > windows, 10'000);
        QDBusConnection::disconnectFromBus(QStringLiteral("a11y"));
    }
};

QTEST_GUILESS_MAIN(AssistiveToolsTest)
#include "tst_assistive_tools.moc"
