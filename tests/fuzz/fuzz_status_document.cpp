// The status document as the service could send it, through the decoder and everything the
// tray item and the panel derive from it.

#include "FuzzInput.h"
#include "model/DecodeError.h"
#include "model/ISO.h"
#include "model/StatusResponse.h"
#include "store/Summaries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Filled inside the try block below, but read long after it, so it has to be declared out
    // here.
    StatusResponse status;
    try {
        status = decodeStatusResponse(FuzzInput::bytes(data, size));
    } catch (const DecodeError &) {
        // A rejected document is a correct outcome. An exception of another type isn't caught and
        // ends the run as a crash.
        return 0;
    }

    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    (void)ISO::ago(status.lastRun, now);
    // The tally openCount must match: open entries count only while the provider's state is
    // "incident", so one in another state that still lists two adds 0.
    qint64 open = 0;
    for (const Provider &provider : std::as_const(status.providers)) {
        (void)worst(provider);
        (void)ISO::ago(provider.lastOk, now);
        if (provider.state == QLatin1String("incident"))
            open += provider.open.size();
    }
    // Moved from here on, so status has to be fully read before this line.
    const Summaries::Status summarised = std::move(status);
    FuzzInput::require(Summaries::openCount(summarised) == open);
    FuzzInput::require(Summaries::withIncidents(summarised).size() <= Summaries::monitored(summarised).size());
    (void)Summaries::feedsDown(summarised);
    (void)Summaries::worst(summarised);
    FuzzInput::require(!Summaries::menuBarSymbol(summarised, true).isEmpty());
    return 0;
}
