// Decoding a large status document and deriving what the tray and the panel show from it.
// Budget: 5 ms for 500 providers with 10 open items each. Run by hand:
//   cmake --build build --target quorvane-bench-decode && build/tools/benchmarks/quorvane-bench-decode
#include "model/StatusResponse.h"
#include "store/Summaries.h"
#include "ui/Presenters.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <algorithm>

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
            open.append(QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("severity"), severity},
                                    {QStringLiteral("url"), QStringLiteral("https://status.example/%1/%2").arg(key).arg(i)}});
            active.append(QJsonObject{{QStringLiteral("provider"), key}, {QStringLiteral("id"), QString::number(i)},
                                      {QStringLiteral("title"), title}, {QStringLiteral("severity"), severity}});
        }
        providerList.append(QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("name"), key.toUpper()},
                                        {QStringLiteral("state"), QStringLiteral("incident")},
                                        {QStringLiteral("page"), QStringLiteral("https://status.example/") + key},
                                        {QStringLiteral("open"), open}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("last_run"), QStringLiteral("2026-12-17T10:00:00.123456Z")},
                                     {QStringLiteral("providers"), providerList},
                                     {QStringLiteral("active_incidents"), active}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

int main()
{
    const QByteArray body = largeDocument(500, 10);
    constexpr int runs = 50;
    qint64 bestParse = std::numeric_limits<qint64>::max();
    qint64 bestDecode = std::numeric_limits<qint64>::max();
    qint64 bestDerive = std::numeric_limits<qint64>::max();
    int sink = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        sink += int(QJsonDocument::fromJson(body).object().size());
        bestParse = std::min(bestParse, timer.nsecsElapsed());
        timer.restart();
        const std::optional<StatusResponse> status = decodeStatusResponse(body);
        bestDecode = std::min(bestDecode, timer.nsecsElapsed());
        timer.restart();
        sink += int(Summaries::monitored(status).size() + Summaries::openCount(status));
        sink += Summaries::menuBarSymbol(status, true).size();
        sink += Presenters::headline(true, status).size();
        for (const Provider &provider : Summaries::withIncidents(status))
            sink += int(Presenters::card(provider).items.size());
        sink += int(Presenters::gridOrder(Summaries::monitored(status)).size());
        bestDerive = std::min(bestDerive, timer.nsecsElapsed());
    }
    QTextStream(stdout) << "document: " << body.size() / 1024 << " KiB, 500 providers x 10 open items\n"
                        << "JSON parsing alone: " << bestParse / 1e6 << " ms\n"
                        << "decode (parsing included): " << bestDecode / 1e6 << " ms; summaries and panel rules: " << bestDerive / 1e6
                        << " ms; together " << (bestDecode + bestDerive) / 1e6 << " ms (best of " << runs
                        << " runs; budget 5 ms)\n"
                        << "(checksum " << sink << ")\n";
    return 0;
}
