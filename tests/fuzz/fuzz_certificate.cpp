// The body of a team certificate, read after the anchor's signature verified: one read once and
// written again reads back the same, and its team can stand between quotes.

#include "FuzzInput.h"
#include "signature/Documents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<BundleSignature::Certificate> certificate =
        BundleSignature::parseCertificate(FuzzInput::bytes(data, size));
    if (!certificate)
        return 0;
    FuzzInput::require(BundleSignature::validTeam(certificate->team) && certificate->publicKey.size() == 32);
    const std::optional<BundleSignature::Certificate> again =
        BundleSignature::parseCertificate(BundleSignature::certificateBody(*certificate));
    FuzzInput::require(again && again->team == certificate->team && again->publicKey == certificate->publicKey);
    return 0;
}
