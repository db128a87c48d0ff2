// The account document as the service could send it.

#include "FuzzInput.h"
#include "model/DecodeError.h"
#include "model/MeResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        (void)decodeMeResponse(FuzzInput::bytes(data, size));
    } catch (const DecodeError &) {
    }
    return 0;
}
