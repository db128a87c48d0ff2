// The panel's Qt Quick side is a module of its own: the idle tray app maps neither Qt Quick nor
// QML, opening the panel loads them, a bundle without a working module tells the user in one
// line and goes on, the gear menu needs no module (and shows in the panel where menus can't pop
// up on their own), and a panel closed for a quiet while gives its window, its engine, the
// model's lists and the freed heap back and comes back whole.

#include "Mappings.h"
#include "PanelFixture.h"
#include "RecordingNotificationServer.h"
#include "TrayApp.h"
#include "ui/GearMenu.h"
#include "ui/PanelView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

bool maps(qint64 pid, const QString &part)
{
    const QList<Mapping> all = mappings(QString::number(pid));
    return std::any_of(all.begin(), all.end(), [&](const Mapping &mapping) { return mapping.file.contains(part); });
}

} // namespace

class PanelModuleTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void idleAppMapsNoQuick()
    {
        const TrayApp app;
        QVERIFY(app.started());
        for (const QString &library :
             {QStringLiteral("libQt6Quick"), QStringLiteral("libQt6Qml"), QStringLiteral("libquorvane-panel")})
            QVERIFY2(!maps(app.pid(), library), qPrintable(library));

        QVERIFY(app.askForPanel());
        QTRY_VERIFY_WITH_TIMEOUT(maps(app.pid(), QStringLiteral("/lib/quorvane/libquorvane-panel.so")), 30'000);
        QVERIFY(maps(app.pid(), QStringLiteral("libQt6Quick.so")));
        QVERIFY(app.running());
    }

    void brokenModuleIsToldInOneLine_data()
    {
        // A null module is none at all.
        QTest::addColumn<QByteArray>("module");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("libquorvane-panel.so is missing.");
        QTest::newRow("not a library") << QByteArray("not a shared object\n") << QStringLiteral("libquorvane-panel.so");
        // The build's own module, as another version of the app would have built it.
        QFile built(QStringLiteral(QUORVANE_PANEL_MODULE));
        QVERIFY(built.open(QIODevice::ReadOnly));
        const QByteArray iid(PanelViewFactory_iid);
        QByteArray otherIid = iid;
        otherIid.back() = iid.back() == '0' ? '1' : '0';
        QTest::newRow("another version's")
            << built.readAll().replace(iid, otherIid)
            << QStringLiteral("belongs to another version of Quorvane. Quit Quorvane and start it again.");
    }

    void brokenModuleIsToldInOneLine()
    {
        QFETCH(QByteArray, module);
        QFETCH(QString, reason);
        RecordingNotificationServer notifications;
        QVERIFY(notifications.isRegistered());

        // A bundle of the build's app with no panel module, or a broken one.
        QTemporaryDir bundle;
        QVERIFY(QDir(bundle.path()).mkpath(QStringLiteral("bin")));
        QVERIFY(QDir(bundle.path()).mkpath(QStringLiteral("share/quorvane")));
        QVERIFY(QDir(bundle.path()).mkpath(QStringLiteral("lib/quorvane")));
        QVERIFY(QFile::copy(QStringLiteral(QUORVANE_BINARY), bundle.filePath(QStringLiteral("bin/quorvane"))));
        QVERIFY(QFile::copy(QStringLiteral(QUORVANE_BUILD_DIR "/bundle/share/quorvane/bundle.json"),
                            bundle.filePath(QStringLiteral("share/quorvane/bundle.json"))));
        if (!module.isNull()) {
            QFile file(bundle.filePath(QStringLiteral("lib/quorvane/libquorvane-panel.so")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(module), module.size());
        }

        TrayApp app(bundle.filePath(QStringLiteral("bin/quorvane")));
        QVERIFY(app.started());
        QVERIFY(app.askForPanel());
        QTRY_COMPARE_WITH_TIMEOUT(notifications.received().size(), 1, 30'000);
        const QString told = notifications.received().first().body;
        QVERIFY2(told.startsWith(QStringLiteral("The panel could not be loaded: ")), qPrintable(told));
        QVERIFY2(told.contains(reason), qPrintable(told));
        QVERIFY(!told.contains(QLatin1Char('\n')));
        // The app goes on as an icon, and a later try says it again.
        QVERIFY(app.running());
        QVERIFY(app.askForPanel());
        QTRY_COMPARE_WITH_TIMEOUT(notifications.received().size(), 2, 30'000);
        QVERIFY(app.running());
    }

    // The gear menu is a plain menu: it opens where there is no panel module at all.
    void gearMenuNeedsNoModule()
    {
        FakePlatform fake;
        StatusStore store(fake.configuration(), fake.platform());
        PanelController panel(&store, *fake.shell, QStringLiteral("/nonexistent/libquorvane-panel.so"));
        QSignalSpy unavailable(&panel, &PanelController::unavailable);

        panel.popUpGearMenu(QPoint(200, 200));
        QTRY_VERIFY(panel.gearMenu()->isOpen());
        QVERIFY(!panel.gearMenu()->menu()->actions().isEmpty());
        QCOMPARE(unavailable.size(), 0);
        panel.gearMenu()->menu()->close();

        panel.toggle(QRect());
        QCOMPARE(unavailable.size(), 1);
        QVERIFY(!panel.window());
        QVERIFY(!panel.isShown());
    }

    // A desktop that makes a menu without a window under it a window of its own (Wayland) gets
    // the panel, which holds the same menu.
    void gearMenuShowsInThePanelWhereMenusCantPopUp()
    {
        PanelFixture fixture;
        fixture.fake.shell->menusPopUpFreely = false;

        fixture.panel->popUpGearMenu(QPoint(200, 200));
        QVERIFY(fixture.panel->window());
        QVERIFY(QTest::qWaitForWindowExposed(fixture.panel->window()));
        QVERIFY(fixture.panel->isShown());
        QVERIFY(!fixture.panel->gearMenu()->isOpen());
    }

    void closedPanelIsDroppedAfterAQuietWhile()
    {
        using namespace std::chrono_literals;
        PanelFixture fixture;
        fixture.state = PanelStates::incidents();
        // No quiet while at all: a drop that waits on nothing but the event loop would come
        // while the panel settles.
        fixture.panel->setReleaseDelay(0ms);
        QVERIFY(fixture.open());
        const QString headline = fixture.text(QStringLiteral("headline"));
        QPointer<QQuickWindow> first = fixture.panel->window();

        // Open, it stays.
        fixture.settle();
        QCOMPARE(fixture.panel->window(), first.data());
        // Opened again before the event loop has turned, it is the same window.
        fixture.panel->toggle(QRect());
        QVERIFY(!fixture.panel->isShown());
        QCOMPARE(fixture.panel->window(), first.data());
        QVERIFY(fixture.open());
        QCOMPARE(fixture.panel->window(), first.data());

        // Closed for the quiet while, the window and its engine go, and the model keeps no lists.
        PanelModel *model = fixture.panel->model();
        QVERIFY(model->cards()->rowCount() > 0);
        fixture.panel->toggle(QRect());
        QTRY_VERIFY(first.isNull());
        QCOMPARE(fixture.fake.shell->trims, 1);
        QVERIFY(!fixture.panel->window());
        QCOMPARE(model->cards()->rowCount(), 0);
        QCOMPARE(model->cells()->rowCount(), 0);

        // Without a panel the model does no work when the store changes.
        fixture.state = PanelStates::allOperational(500);
        QSignalSpy header(model, &PanelModel::headerChanged);
        Q_EMIT fixture.store->statusChanged();
        QCoreApplication::processEvents();
        QCOMPARE(header.size(), 0);
        QCOMPARE(model->cells()->rowCount(), 0);

        // The next opening makes them again, showing what the store holds now.
        QVERIFY(fixture.open());
        QVERIFY(fixture.text(QStringLiteral("headline")) != headline);
        QCOMPARE(model->cells()->rowCount(), 500);
        QCOMPARE(fixture.items(QStringLiteral("itemRow")).size(), 0);
        // Window managers drop the taskbar hint with the window: each showing, the new window's
        // too, asked for it while the window was still hidden.
        QCOMPARE(fixture.fake.shell->hinted, QList<bool>({false, false, false}));
    }
};

QTEST_MAIN(PanelModuleTest)
#include "tst_panel_module.moc"
