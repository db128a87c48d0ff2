// The ID token's claims. The first byte picks how the rest is used: as the whole token text,
// or as the payload JSON that is then packed into a token, whose string claims must come back.

#include "FuzzInput.h"
#include "auth/Auth.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString name = QStringLiteral("preferred_username");
    if (data[0] % 2 == 0) {
        (void)Auth::claim(name, FuzzInput::text(data + 1, size - 1));
        return 0;
    }

    const QByteArray payload = FuzzInput::bytes(data + 1, size - 1);
    const QString token = QStringLiteral("eyJhbGciOiJub25lIn0.") + Auth::base64url(payload) + QStringLiteral(".c2ln");
    const std::optional<QString> claim = Auth::claim(name, token);
    const QJsonValue expected = QJsonDocument::fromJson(payload).object().value(name);
    if (expected.isString() && !payload.isEmpty())
        FuzzInput::require(claim == expected.toString());
    else
        FuzzInput::require(!claim);
    return 0;
}
