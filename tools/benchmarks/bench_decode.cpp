// Decoding a large status document and deriving what the tray and the panel show from it.
// Budgets: decoding takes at most 0.15x the time QJsonDocument::fromJson needs to parse the same
// bytes at 50, 500 and 5000 providers (both timed in the same run, best of many; the decoder
// keeps its parser between documents, as between refreshes); decoding and deriving 500
// providers with 10 open items each takes 5 ms. Run by hand on a Release build:
//   cmake --build build --target quorvane-bench-decode && build/tools/benchmarks/quorvane-bench-decode
#include "model/JsonText.h"
#include "model/StatusResponse.h"
#include "store/Summaries.h"
#include "ui/Presenters.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <algorithm>
#include <sys/resource.h>

namespace {

QByteArray largeDocument(int providers, int itemsEach)
{
    const QStringList severities{QStringLiteral("critical"), QStringLiteral("Major"), QStringLiteral("minor"),
                                 QStringLiteral("info")};
    QJsonArray providerList;
    QJsonArray active;
    for (int p = 0; p < providers; ++p) {
        const QString key = QStringLiteral("provider-%1").arg(p);
        QJsonArray open;
        for (int i = 0; i < itemsEach; ++i) {
            const QString title = QStringLiteral("Incident %1 of %2").arg(i).arg(key);
            const QString severity = severities.at((p + i) % severities.size());
            open.append(
                QJsonObject{{QStringLiteral("title"), title},
                            {QStringLiteral("severity"), severity},
                            {QStringLiteral("url"), QStringLiteral("https://status.example/%1/%2").arg(key).arg(i)}});
            active.append(QJsonObject{{QStringLiteral("provider"), key},
                                      {QStringLiteral("id"), QString::number(i)},
                                      {QStringLiteral("title"), title},
                                      {QStringLiteral("severity"), severity}});
        }
        providerList.append(QJsonObject{{QStringLiteral("key"), key},
                                        {QStringLiteral("name"), key.toUpper()},
                                        {QStringLiteral("state"), QStringLiteral("incident")},
                                        {QStringLiteral("page"), QStringLiteral("https://status.example/") + key},
                                        {QStringLiteral("open"), open}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("last_run"), QStringLiteral("2026-12-17T10:00:00.123456Z")},
                                     {QStringLiteral("providers"), providerList},
                                     {QStringLiteral("active_incidents"), active}})
        .toJson(QJsonDocument::Compact);
}

struct Timing
{
    qint64 parse = std::numeric_limits<qint64>::max();
    qint64 decode = std::numeric_limits<qint64>::max();
    // Parsing into simdjson's tape alone, the part of decoding that building the values adds to.
    qint64 tape = std::numeric_limits<qint64>::max();
    qint64 derive = std::numeric_limits<qint64>::max();
    // Minor page faults of the last run: memory touched for the first time. On a virtual machine
    // each one can cost several microseconds, which dominates the largest documents.
    long parseFaults = 0;
    long decodeFaults = 0;
};

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Best of `runs` for each step; parsing and decoding alternate on the same bytes so that both
// see the same machine load.
Timing measure(const QByteArray &body, int runs, int &sink)
{
    Timing best;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        long faults = minorFaults();
        timer.start();
        sink += int(QJsonDocument::fromJson(body).object().size());
        best.parse = std::min(best.parse, timer.nsecsElapsed());
        best.parseFaults = minorFaults() - faults;
        faults = minorFaults();
        timer.restart();
        const std::optional<StatusResponse> status = decodeStatusResponse(body);
        best.decode = std::min(best.decode, timer.nsecsElapsed());
        best.decodeFaults = minorFaults() - faults;
        timer.restart();
        {
            const JsonText::Tape tape(body);
            sink += int(tape.root().has_value());
        }
        best.tape = std::min(best.tape, timer.nsecsElapsed());
        timer.restart();
        sink += int(Summaries::monitored(status).size() + Summaries::openCount(status));
        sink += Summaries::menuBarSymbol(status, true).size();
        sink += Presenters::headline(true, status).size();
        for (const Provider &provider : Summaries::withIncidents(status))
            sink += int(Presenters::card(provider).items.size());
        sink += int(Presenters::gridOrder(Summaries::monitored(status)).size());
        best.derive = std::min(best.derive, timer.nsecsElapsed());
    }
    return best;
}

} // namespace

int main()
{
    constexpr int itemsEach = 10;
    QTextStream out(stdout);
    int sink = 0;
    for (const int providers : {50, 500, 5000}) {
        QByteArray body = largeDocument(providers, itemsEach);
        // The room past the end that the transport leaves.
        body.reserve(body.size() + JsonText::Tape::roomPastText);
        const int runs = providers >= 5000 ? 20 : 100;
        const Timing best = measure(body, runs, sink);
        out << providers << " providers x " << itemsEach << " open items (" << body.size() / 1024 << " KiB), best of "
            << runs << " runs:\n"
            << "  QJsonDocument::fromJson " << best.parse / 1e6 << " ms; decode " << best.decode / 1e6
            << " ms = " << double(best.decode) / double(best.parse) << "x fromJson (budget 0.15x); page faults "
            << best.parseFaults << " and " << best.decodeFaults << "\n"
            << "  of which the tape alone " << best.tape / 1e6 << " ms = " << double(best.tape) / double(best.parse)
            << "x fromJson\n"
            << "  summaries and panel rules " << best.derive / 1e6 << " ms; decode and derive together "
            << (best.decode + best.derive) / 1e6 << " ms" << (providers == 500 ? " (budget 5 ms)" : "") << "\n";
    }
    out << "(checksum " << sink << ")\n";
    return 0;
}
