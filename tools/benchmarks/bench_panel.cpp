// quorvane-bench-panel: what the drop-down panel costs at a number of providers. Builds the tray
// app's parts (the store on the desktop's services, the tray icon, the panel), lets start-up
// settle, then reports memory before the panel was first opened (with the panel's document
// held, as the app's store holds it), the time from toggle() to the
// panel's first frame, memory with the panel open and its provider grid scrolled to the end, the
// intervals between the frames drawn while scrolling it, memory after the panel closed and once
// the quiet while has dropped its window and engine (and where what it leaves lies: heap, other
// anonymous mappings, files), and the time to the first frame of opening it again. Memory is RSS, PSS and private dirty
// (the pages only this process wrote) from /proc/self/smaps_rollup; the budgets are in private dirty, against the same
// figures at 12 providers. The panel shows a signed-in state with incident cards and the grid expanded. Its subline's
// first relative-time phrase ("Checked 3 min. ago") loads ICU's locale data; that share is measured apart, before the
// panel opens, and left out of the first-frame time.
//
//   tests/session.sh xvfb build-release/tools/benchmarks/quorvane-bench-panel [PROVIDERS]
//
// PROVIDERS is 12 unless given (12, 500 and 5000 are the sizes the budgets name). Use a release
// build for figures to compare with the budgets; QT_QUICK_BACKEND=software for the software
// renderer's frame intervals.

#include "ProcessMemory.h"
#include "model/ISO.h"
#include "model/MeResponse.h"
#include "model/StatusResponse.h"
#include "platform/Platform.h"
#include "store/StatusStore.h"
#include "ui/PanelController.h"
#include "ui/PanelModel.h"
#include "ui/TrayIcon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QEventLoop>
#include <QFile>
#include <QQuickWindow>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int settleMs = 2000;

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

QString row(const char *label, const ProcessMemory &figures)
{
    return QStringLiteral("%1 %2 %3 %4\n")
        .arg(QLatin1String(label), -46)
        .arg(megabytes(figures.rss), 9)
        .arg(megabytes(figures.pss), 9)
        .arg(megabytes(figures.dirty), 14);
}

QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

// Scrolls the panel's content from the top to the end a step per frame and returns the
// intervals between the frames, in milliseconds.
QList<double> scrollThrough(QQuickWindow *window)
{
    QQuickItem *flick = findItem(window->contentItem(), QStringLiteral("contentFlick"));
    QList<double> intervals;
    if (!flick)
        return intervals;
    const qreal end = std::max(0.0, flick->property("contentHeight").toReal() - flick->height());
    QElapsedTimer clock;
    qint64 last = -1;
    qreal y = 0;
    QEventLoop loop;
    const auto step = [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            intervals.append(double(now - last) / 1e6);
        last = now;
        if (y >= end) {
            loop.quit();
            return;
        }
        y = std::min(end, y + 40);
        flick->setProperty("contentY", y);
        window->update();
    };
    const QMetaObject::Connection frames = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, step);
    clock.start();
    flick->setProperty("contentY", 0);
    window->update();
    QTimer::singleShot(600'000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(frames);
    return intervals;
}

double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, qsizetype(share * double(values.size()))));
}

// A day with trouble: twelve providers, three with incidents, one feed down; beyond twelve,
// operational providers of made-up names.
PanelState sampleState(int providers)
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
    for (int index = 12; index < providers; ++index) {
        const QString key = QStringLiteral("provider-%1").arg(index, 4, 10, QLatin1Char('0'));
        state.status->providers.append(
            Provider{key, QStringLiteral("Provider %1").arg(index), {}, QStringLiteral("operational"), {}, {}, {}});
    }
    state.status->lastRun = QDateTime::currentDateTimeUtc().addSecs(-180).toString(Qt::ISODateWithMs);
    state.me = MeResponse{Account{QStringLiteral("Contoso")}, Setup{true, true}};
    state.username = QStringLiteral("ada@contoso.example");
    state.currentVersion = QStringLiteral("1.0.0");
    return state;
}

} // namespace

int main(int argc, char *argv[])
{
    // As the tray app does.
    Platform::shareOneHeap();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTextStream out(stdout);
    const int providers = argc > 1 ? std::max(12, QString::fromLocal8Bit(argv[1]).toInt()) : 12;

    const Platform platform = Platform::desktop();
    StatusStore store(Configuration::read(*platform.bundle), platform);
    TrayIcon tray(&store);
    tray.show();
    PanelController panel(&store, *platform.shell, QStringLiteral(QUORVANE_PANEL_MODULE));
    // The quiet while, shortened to fit the benchmark: the drop comes after the closed panel settled.
    panel.setReleaseDelay(std::chrono::milliseconds(2 * settleMs));
    // The threads Qt draws large fills with end after half a minute idle, before the app's quiet
    // while is over; shortened with it.
    QThreadPool::globalInstance()->setExpiryTimeout(settleMs);
    // The app's store holds its document before the panel first opens; so does the benchmark.
    const PanelState state = sampleState(providers);
    runEventLoop(settleMs);
    const ProcessMemory before = processMemory();
    const DirtyByKind beforeByKind = dirtyByKind();
    (void)ISO::ago(state.status->lastRun);
    const ProcessMemory withPhrases = processMemory();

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
    const ProcessMemory open = processMemory();
    const QList<double> intervals = scrollThrough(panel.window());
    runEventLoop(settleMs);
    const ProcessMemory scrolled = processMemory();

    panel.toggle(QRect());
    runEventLoop(settleMs);
    const ProcessMemory after = processMemory();
    runEventLoop(2 * settleMs);
    const ProcessMemory dropped = processMemory();
    const DirtyByKind droppedByKind = dirtyByKind();
    const qint64 toFirstFrameAgain = openToFirstFrame();

    out << providers << " providers\n"
        << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QString(), -46)
               .arg(QStringLiteral("RSS"), 9)
               .arg(QStringLiteral("PSS"), 9)
               .arg(QStringLiteral("private dirty"), 14)
        << row("before the panel was first opened", before)
        << row("with ICU's relative-time phrases loaded", withPhrases) << row("panel open, grid expanded", open)
        << row("grid scrolled to the end", scrolled) << row("panel closed", after)
        << row("closed panel dropped", dropped)
        << "private dirty once dropped, over before the panel first opened: heap "
        << megabytes(droppedByKind.heap - beforeByKind.heap) << ", anonymous mappings "
        << megabytes(droppedByKind.anonymous - beforeByKind.anonymous) << ", files "
        << megabytes(droppedByKind.files - beforeByKind.files) << "\n"
        << "scrolling: " << intervals.size() << " frames, interval median " << percentile(intervals, 0.5) << " ms, p90 "
        << percentile(intervals, 0.9) << " ms\n"
        << "toggle() to the panel's first frame: " << toFirstFrame << " ms; again after the drop: " << toFirstFrameAgain
        << " ms\n";
    return 0;
}
