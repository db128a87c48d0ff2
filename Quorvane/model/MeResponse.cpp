/*
 * Builds the account values from two nested objects of one JSON body; nothing is caught here, so a
 * failed read reaches the caller.
 */
#include "model/MeResponse.h"

#include "model/JsonReader.h"

MeResponse decodeMeResponse(const QByteArray &body)
{
    const JsonReader json = JsonReader::document(body);
    const JsonReader account = json.object(QStringLiteral("account"));
    const JsonReader setup = json.object(QStringLiteral("setup"));
    return MeResponse{Account{account.text(QStringLiteral("org_name"))},
                      Setup{setup.boolean(QStringLiteral("health")), setup.boolean(QStringLiteral("channels"))}};
}
