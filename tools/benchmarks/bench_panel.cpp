// quorvane-bench-panel: what the drop-down panel costs. Builds the tray app's parts (the store
// on the desktop's services, the tray icon, the panel), lets start-up settle, then reports the
// resident memory before the panel was first opened, the time from toggle() to the panel's
// first frame, the resident memory after it was opened and closed, after the quiet while that
// drops its window and engine, and the time to the first frame of opening it again. The panel
// shows a signed-in state with incident cards and the provider grid expanded. Its subline's first
// relative-time phrase ("Checked 3 min. ago") loads ICU's locale data; that share is measured
// apart, before the panel opens, and left out of the first-frame time.
//
//   tests/session.sh xvfb build/tools/benchmarks/quorvane-bench-panel
//
// Use a release build for figures to compare with the budgets.

#include "model/ISO.h"
#include "model/MeResponse.h"
#include "model/StatusResponse.h"
#include "store/StatusStore.h"
#include "ui/PanelModel.h"
#include "ui/PanelWindow.h"
#include "ui/TrayIcon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

namespace {

constexpr int settleMs = 2000;

// VmRSS of this process in KiB.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QString megabytes(qint64 kib)
{
    return QString::number(static_cast<double>(kib) / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

// A day with trouble: twelve providers, three with incidents, one feed down.
PanelState sampleState()
{
    const QByteArray document = R"({
      "providers": [
        {"key": "aws", "name": "AWS", "state": "incident", "page": "https://status.example/aws", "open": [
          {"title": "Elevated error rates in eu-west-1", "severity": "critical"},
          {"title": "Delayed CloudWatch metrics", "severity": "minor"},
          {"title": "Slow console sign-in", "severity": "minor"},
          {"title": "Increased Lambda cold starts", "severity": "major"},
          {"title": "S3 replication lag", "severity": "minor"},
          {"title": "Route 53 propagation delays"}]},
        {"key": "azure", "name": "Azure", "state": "incident", "open": [
          {"title": "Degraded virtual machine starts", "severity": "Major"},
          {"title": "Scheduled maintenance", "severity": "info"}]},
        {"key": "cloudflare", "name": "Cloudflare", "state": "incident", "open": [
          {"title": "Dashboard analytics delayed"}]},
        {"key": "github", "name": "GitHub", "state": "feed_down", "last_error": "HTTP 503", "open": []},
        {"key": "gcp", "name": "Google Cloud", "state": "operational", "open": []},
        {"key": "okta", "name": "Okta", "state": "operational", "open": []},
        {"key": "slack", "name": "Slack", "state": "operational", "open": []},
        {"key": "zoom", "name": "Zoom", "state": "operational", "open": []},
        {"key": "fastly", "name": "Fastly", "state": "operational", "open": []},
        {"key": "atlassian", "name": "Atlassian", "state": "operational", "open": []},
        {"key": "heroku", "name": "Heroku", "state": "operational", "open": []},
        {"key": "digitalocean", "name": "DigitalOcean", "state": "operational", "open": []}
      ],
      "active_incidents": []
    })";
    PanelState state;
    state.configured = true;
    state.signedIn = true;
    state.status = decodeStatusResponse(document);
    state.status->lastRun = QDateTime::currentDateTimeUtc().addSecs(-180).toString(Qt::ISODateWithMs);
    state.me = MeResponse{Account{QStringLiteral("Contoso")}, Setup{true, true}};
    state.username = QStringLiteral("ada@contoso.example");
    state.currentVersion = QStringLiteral("1.0.0");
    return state;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTextStream out(stdout);

    const Platform platform = Platform::desktop();
    StatusStore store(Configuration::read(*platform.bundle), platform);
    TrayIcon tray(&store);
    tray.show();
    PanelWindow panel(&store, QStringLiteral(QUORVANE_PANEL_MODULE));
    // The quiet while, shortened to fit the benchmark: the drop comes after the closed panel settled.
    panel.setReleaseDelay(std::chrono::milliseconds(2 * settleMs));
    runEventLoop(settleMs);
    const qint64 before = residentKiB();
    const PanelState state = sampleState();
    (void)ISO::ago(state.status->lastRun);
    const qint64 withPhrases = residentKiB();

    panel.model()->setSource([&state] { return state; });
    panel.model()->toggleShowAll();
    const auto openToFirstFrame = [&panel] {
        QElapsedTimer clock;
        clock.start();
        panel.toggle(QRect());
        QEventLoop firstFrame;
        QObject::connect(panel.window(), &QQuickWindow::frameSwapped, &firstFrame, &QEventLoop::quit);
        QTimer::singleShot(10'000, &firstFrame, &QEventLoop::quit);
        firstFrame.exec();
        return clock.elapsed();
    };
    const qint64 toFirstFrame = openToFirstFrame();
    runEventLoop(settleMs);
    const qint64 open = residentKiB();

    panel.toggle(QRect());
    runEventLoop(settleMs);
    const qint64 after = residentKiB();
    runEventLoop(2 * settleMs);
    const qint64 dropped = residentKiB();
    const qint64 toFirstFrameAgain = openToFirstFrame();

    out << "resident before the panel was first opened: " << megabytes(before) << " (budget 35 MB)\n"
        << "ICU's relative-time phrases, first use:     +" << megabytes(withPhrases - before) << '\n'
        << "resident while the panel is open:            " << megabytes(open) << '\n'
        << "resident after it was opened and closed:     " << megabytes(after) << " (budget 56 MB; "
        << megabytes(after - (withPhrases - before)) << " without ICU's share)\n"
        << "resident once the closed panel was dropped:  " << megabytes(dropped) << '\n'
        << "toggle() to the panel's first frame:         " << toFirstFrame << " ms\n"
        << "the same, opening it again after the drop:   " << toFirstFrameAgain << " ms\n";
    return 0;
}
