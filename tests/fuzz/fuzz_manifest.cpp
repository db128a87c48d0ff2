// The body of a bundle's manifest, read after its signature verified: a manifest read once and
// written again reads back the same.

#include "FuzzInput.h"
#include "signature/Documents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<BundleSignature::Manifest> manifest =
        BundleSignature::parseManifest(FuzzInput::bytes(data, size));
    if (!manifest)
        return 0;
    const std::optional<BundleSignature::Manifest> again =
        BundleSignature::parseManifest(BundleSignature::manifestBody(*manifest));
    FuzzInput::require(again && again->identifier == manifest->identifier && again->entries == manifest->entries);
    return 0;
}
