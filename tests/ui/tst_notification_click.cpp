// The tray application on the desktop's own services, with a recording notification daemon on
// the private session bus: a click on a notification that names no page brings the panel up.

#include "BusOrder.h"
#include "RecordingNotificationServer.h"
#include "ui/QuorvaneApp.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

// The panel is the application's one Qt Quick window.
bool panelShown()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QWindow *window) {
        return qobject_cast<const QQuickWindow *>(window) && window->isVisible();
    });
}

} // namespace

class NotificationClickTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clickWithoutAPageShowsThePanel()
    {
        RecordingNotificationServer daemon;
        QVERIFY(daemon.isRegistered());
        QuorvaneApp app(Platform::desktop(), QStringLiteral(QUORVANE_PANEL_MODULE));
        // The test's own bundle has no configuration, so the example notification names no
        // page: it is about the app itself, as the update notice is.
        QVERIFY(!app.store().configured());
        QVERIFY(!panelShown());

        QSignalSpy notified(&daemon, &RecordingNotificationServer::notified);
        app.store().sendTestNotification();
        QVERIFY(notified.wait());
        const uint id = daemon.received().last().id;

        daemon.click(id);
        QTRY_VERIFY(panelShown());
        // A second click brings it up again rather than closing it, as a tray click would.
        daemon.click(id);
        QVERIFY(heardAllFrom(QStringLiteral("org.freedesktop.Notifications")));
        QCoreApplication::processEvents();
        QVERIFY(panelShown());
    }
};

QTEST_MAIN(NotificationClickTest)
#include "tst_notification_click.moc"
