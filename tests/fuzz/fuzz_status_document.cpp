// The status document as the service could send it, through the decoder and everything the
// tray item and the panel derive from it.

#include "FuzzInput.h"
#include "model/DecodeError.h"
#include "model/ISO.h"
#include "model/StatusResponse.h"
#include "store/Summaries.h"

namespace {

// A document to decode each input after, which lends it what they hold alike.
const StatusResponse &earlier()
{
    static const StatusResponse document = decodeStatusResponse(
        R"({"providers": [{"key": "aws", "name": "AWS", "state": "incident", "open": [{"title": "Slow", )"
        R"("severity": "major"}]}], "active_incidents": [{"provider": "aws", "id": "1", "title": "Slow"}], )"
        R"("history": [{"ts": "2026-12-17T10:00:00Z", "kind": "opened", "provider": "aws", "title": "Slow"}]})");
    return document;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    StatusResponse status;
    try {
        status = decodeStatusResponse(bytes);
    } catch (const DecodeError &) {
        return 0;
    }
    // What an earlier document lends never changes a value.
    FuzzInput::require(decodeStatusResponse(bytes, &earlier()) == status);
    FuzzInput::require(decodeStatusResponse(bytes, &status) == status);

    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    (void)ISO::ago(status.lastRun, now);
    qint64 open = 0;
    for (const Provider &provider : std::as_const(status.providers)) {
        (void)worst(provider);
        (void)ISO::ago(provider.lastOk, now);
        if (provider.state == QLatin1String("incident"))
            open += provider.open.size();
    }
    const Summaries::Status summarised = std::move(status);
    FuzzInput::require(Summaries::openCount(summarised) == open);
    FuzzInput::require(Summaries::withIncidents(summarised).size() <= Summaries::monitored(summarised).size());
    (void)Summaries::feedsDown(summarised);
    (void)Summaries::worst(summarised);
    FuzzInput::require(!Summaries::menuBarSymbol(summarised, true).isEmpty());
    return 0;
}
