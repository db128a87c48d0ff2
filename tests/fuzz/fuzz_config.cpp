// "config.json" as a damaged or hand-edited bundle could carry it: the configuration's decoder
// and the separate read of the identity-provider origin.

#include "FuzzInput.h"
#include "config/AppConfig.h"
#include "model/DecodeError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json = FuzzInput::bytes(data, size);
    try {
        const AppConfig config = decodeAppConfig(json);
        FuzzInput::require(config.statusURL().startsWith(config.baseURL));
    } catch (const DecodeError &) {
    }
    FuzzInput::require(!authorityFrom(json).isNull());
    return 0;
}
