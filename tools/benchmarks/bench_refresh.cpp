// quorvane-bench-refresh: what refreshes leave behind. The store, signed in to the demo service,
// with the tray icon following it, goes to sleep and wakes hundreds of times; each wake refreshes
// once, and each refresh gets a different document of PROVIDERS providers (incidents open, change
// severity and resolve from one to the next). Reports private dirty memory, PSS and RSS after
// the first refresh and at a few counts after it, and the growth since the 50th; and the CPU time
// each refresh takes on the GUI thread, from the wake to the end of what follows it there. The
// budgets are at most 0.5 MB of private dirty memory over 500 refreshes after the first 50, and
// at most 40 ms of CPU for a refresh of 5000 providers with 10 open items each.
//
//   tests/session.sh xvfb build-release/tools/benchmarks/quorvane-bench-refresh [PROVIDERS [REFRESHES [ITEMS]]]
//
// PROVIDERS is 500 and REFRESHES 500 unless given. Without ITEMS every seventh provider has three
// open items; with it, every provider has ITEMS. The platform's seams are the test fakes but
// for HTTP, which is real, so notifications are recorded, not shown, and let go of after each
// refresh.

#include "ProcessMemory.h"
#include "Await.h"
#include "DemoService.h"
#include "FakePlatform.h"
#include "platform/Platform.h"
#include "store/StatusStore.h"
#include "ui/TrayIcon.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTextStream>
#include <algorithm>
#include <ctime>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, qsizetype(share * double(values.size()))));
}

QString megabytes(qint64 kib)
{
    return QString::number(static_cast<double>(kib) / 1024.0, 'f', 2) + QStringLiteral(" MB");
}

// The document of one refresh: every seventh provider, shifted by the refresh, has three open
// items, or every provider has `items`; titles and severities change from refresh to refresh.
QByteArray document(int providers, int refresh, int items)
{
    static const QStringList severities{QStringLiteral("critical"), QStringLiteral("major"), QStringLiteral("minor")};
    QJsonArray list;
    QJsonArray active;
    for (int p = 0; p < providers; ++p) {
        const QString key = QStringLiteral("provider-%1").arg(p);
        QJsonArray open;
        if (items > 0 || (p + refresh) % 7 == 0) {
            for (int i = 0; i < (items > 0 ? items : 3); ++i) {
                const QString title = QStringLiteral("Incident %1 in round %2").arg(i).arg(refresh / 3);
                const QString severity = severities.at((p + i + refresh) % severities.size());
                open.append(QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("severity"), severity}});
                active.append(QJsonObject{{QStringLiteral("provider"), key},
                                          {QStringLiteral("id"), QStringLiteral("%1-%2").arg(i).arg(refresh / 3)},
                                          {QStringLiteral("title"), title},
                                          {QStringLiteral("severity"), severity}});
            }
        }
        list.append(QJsonObject{
            {QStringLiteral("key"), key},
            {QStringLiteral("name"), QStringLiteral("Provider %1").arg(p)},
            {QStringLiteral("state"), open.isEmpty() ? QStringLiteral("operational") : QStringLiteral("incident")},
            {QStringLiteral("open"), open}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("providers"), list}, {QStringLiteral("active_incidents"), active}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char *argv[])
{
    // As the tray app does.
    Platform::shareOneHeap();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTextStream out(stdout);
    const int providers = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 500;
    const int refreshes = argc > 2 ? std::max(50, QString::fromLocal8Bit(argv[2]).toInt()) : 500;
    const int items = argc > 3 ? std::max(0, QString::fromLocal8Bit(argv[3]).toInt()) : 0;

    DemoService demo;
    FakePlatform fake;
    fake.bundle->writeResource(QStringLiteral("config.json"), demo.configJson());
    StatusStore store(fake.configuration(), fake.platform());
    TrayIcon tray(&store);
    tray.show();
    // As the tray app does after each refresh.
    QObject::connect(
        &store, &StatusStore::refreshed, &store, [&fake] { fake.shell->trimHeap(); }, Qt::QueuedConnection);
    await(store.signIn());
    if (!store.signedIn()) {
        out << "quorvane-bench-refresh: the sign-in to the demo service failed\n";
        return 1;
    }

    out << providers << " providers, " << refreshes << " refreshes through sleep and wake\n"
        << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("after refresh"), -16)
               .arg(QStringLiteral("RSS"), 10)
               .arg(QStringLiteral("PSS"), 10)
               .arg(QStringLiteral("private dirty"), 14);
    ProcessMemory atFifty;
    ProcessMemory last;
    QList<double> cpu;
    for (int refresh = 1; refresh <= refreshes; ++refresh) {
        const QString body = QString::fromUtf8(document(providers, refresh, items));
        demo.control(QStringLiteral("fault"),
                     QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/v1/status")},
                                 {QStringLiteral("status"), 200},
                                 {QStringLiteral("body"), body},
                                 {QStringLiteral("times"), 1}});
        QSignalSpy refreshed(&store, &StatusStore::refreshed);
        // Building the document here leaves garbage in the heap that the app would not have: the
        // app's heap was last trimmed by the refresh before.
        fake.shell->trimHeap();
        const double started = threadCpuMs();
        Q_EMIT fake.workspace->willSleep();
        Q_EMIT fake.workspace->didWake();
        if (!refreshed.wait(60'000)) {
            out << "quorvane-bench-refresh: refresh " << refresh << " never ended\n";
            return 1;
        }
        // The trim queued behind the refresh, and what the tray does in its turn.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        cpu.append(threadCpuMs() - started);
        fake.notifications->posted.clear();
        if (refresh == 1 || refresh == 50 || refresh == 100 || refresh % 250 == 0 || refresh == refreshes) {
            last = processMemory();
            if (refresh == 50)
                atFifty = last;
            out << QStringLiteral("%1 %2 %3 %4\n")
                       .arg(refresh, -16)
                       .arg(megabytes(last.rss), 10)
                       .arg(megabytes(last.pss), 10)
                       .arg(megabytes(last.dirty), 14);
        }
    }
    out << "growth since refresh 50: private dirty " << megabytes(last.dirty - atFifty.dirty) << ", RSS "
        << megabytes(last.rss - atFifty.rss) << " (budget: private dirty 0.5 MB over 500 refreshes)\n"
        << "CPU on the GUI thread per refresh: median " << percentile(cpu, 0.5) << " ms, p90 " << percentile(cpu, 0.9)
        << " ms\n";
    return 0;
}
