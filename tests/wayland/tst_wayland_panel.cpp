// The panel as a Wayland client of a headless sway: whatever its section, the window the
// compositor shows is as tall as the panel's content, so the footer (Refresh, Portal, the gear)
// is inside it.

#include "PanelFixture.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickWindow>
#include <QTest>
#include <unistd.h>

using namespace PanelStates;

namespace {

// The rectangle sway gives this process's window, from its tree; empty while there is none.
QRect swayRect()
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree"), QStringLiteral("-r")});
    // A failed or slow swaymsg gives an empty rectangle of size 0x0, which a retrying caller sees
    // as a mismatch and asks again.
    if (!swaymsg.waitForFinished(10'000) || swaymsg.exitCode() != 0)
        return {};
    // An explicit stack replaces recursion over the tree. Output that does not parse becomes an
    // empty object without children, so the loop ends after one round.
    QList<QJsonObject> pending = {QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object()};
    while (!pending.isEmpty()) {
        const QJsonObject node = pending.takeLast();
        // Nodes without a pid read as 0 and never match this process.
        if (node.value(QLatin1String("pid")).toInt() == int(getpid())
            && node.value(QLatin1String("visible")).toBool()) {
            const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
            return QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                         rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt());
        }
        // Sway lists tiled children and floating ones under separate keys, so both are walked to
        // find the window however it was placed. A missing key yields an empty array.
        for (const QString &children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
            for (const QJsonValue &child : node.value(children).toArray())
                pending.append(child.toObject());
        }
    }
    return {};
}

} // namespace

class WaylandPanelTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, so no row runs on another platform.
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("wayland"), "runs in session.sh's wayland session");
    }

    void footerInsideTheWindow_data()
    {
        QTest::addColumn<PanelState>("state");
        // The row names also become the screenshot file names, so they must stay unique: "signed
        // out" is saved as signed-out.png.
        QTest::newRow("signed out") << signedOut();
        QTest::newRow("configuration missing") << unconfigured();
        QTest::newRow("loading") << loading();
        QTest::newRow("all operational") << allOperational();
        QTest::newRow("incidents") << incidents();
        QTest::newRow("update available") << updateAvailable();
    }

    void footerInsideTheWindow()
    {
        QFETCH(PanelState, state);
        PanelFixture fixture;
        fixture.state = state;
        QVERIFY(fixture.open());
        QQuickWindow *window = fixture.panel->window();
        const QQuickItem *content = fixture.item(QStringLiteral("menuContentView"));
        const QQuickItem *footer = fixture.item(QStringLiteral("footer"));
        QVERIFY(content);
        QVERIFY(footer);
        // Read once, as the fixed target for both comparisons below.
        const qreal contentHeight = content->height();
        // Without a lower bound, content that had collapsed to almost nothing could still match
        // its window.
        QVERIFY(contentHeight > 100);

        // The window's height is a whole number and the content's is not, hence the rounding:
        // 512.4 is expected as 512. The comparison retries because a resize may arrive only after
        // some turns of the event loop.
        QTRY_COMPARE(window->height(), qRound(contentHeight));
        // The same height as seen from the compositor's side, which can lag behind what Qt
        // reports.
        QTRY_COMPARE(swayRect().size(), QSize(400, qRound(contentHeight)));
        // Scene coordinates start at the window's top left corner, so the footer's bottom edge can
        // be compared directly with the window's height.
        const QRectF footerInWindow = footer->mapRectToScene(QRectF(0, 0, footer->width(), footer->height()));
        QVERIFY2(footerInWindow.bottom() <= window->height(),
                 qPrintable(QStringLiteral("the footer ends at %1 in a window %2 tall")
                                .arg(footerInWindow.bottom())
                                .arg(window->height())));
        // For a person to look at: the window as the compositor got it.
        QVERIFY(QDir().mkpath(QStringLiteral(QUORVANE_BUILD_DIR "/screenshots/wayland")));
        QVERIFY(window->grabWindow().save(
            QStringLiteral(QUORVANE_BUILD_DIR "/screenshots/wayland/%1.png")
                .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')))));
    }
};

QTEST_MAIN(WaylandPanelTest)
#include "tst_wayland_panel.moc"
