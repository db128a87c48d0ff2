// Addresses from documents and notifications before anything opens them: only http and https
// with a host, and mailto, get through.

#include "FuzzInput.h"
#include "store/StatusStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QUrl> url = StatusStore::safeURL(FuzzInput::text(data, size));
    if (!url)
        return 0;
    const QString scheme = url->scheme().toLower();
    FuzzInput::require(url->isValid());
    FuzzInput::require(
        scheme == QLatin1String("mailto")
        || ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url->host().isEmpty()));
    return 0;
}
