#pragma once

#include "model/StatusResponse.h"

#include <QStringList>
#include <initializer_list>
#include <optional>

// Decoded providers for tests of the rules that read them.
namespace Providers {

// One provider named after its key in capitals; each entry of `severities` is one open item,
// nullptr for an item without a severity.
inline Provider provider(const char *key, const char *state, std::initializer_list<const char *> severities = {})
{
    Provider result{QString::fromLatin1(key),
                    QString::fromLatin1(key).toUpper(),
                    std::nullopt,
                    QString::fromLatin1(state),
                    {},
                    std::nullopt,
                    std::nullopt};
    for (const char *severity : severities) {
        result.open.append(OpenItem{QStringLiteral("%1 item %2").arg(result.key).arg(result.open.size() + 1),
                                    std::nullopt,
                                    severity ? std::optional(QString::fromLatin1(severity)) : std::nullopt});
    }
    return result;
}

// The keys of `providers`, in order.
inline QStringList keys(const QList<Provider> &providers)
{
    QStringList result;
    for (const Provider &each : providers)
        result.append(each.key);
    return result;
}

} // namespace Providers
