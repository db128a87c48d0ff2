// Timestamps of the service documents: the strict date-time reader and the relative phrase.

#include "FuzzInput.h"
#include "model/ISO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QString> text = FuzzInput::text(data, size);
    const std::optional<QDateTime> date = ISO::date(text);
    FuzzInput::require(!date || date->isValid());

    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const QString phrase = ISO::ago(text, now);
    FuzzInput::require(!phrase.isEmpty());
    FuzzInput::require(date || phrase == QLatin1String("never"));
    return 0;
}
