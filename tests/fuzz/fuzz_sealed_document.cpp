// A sealed document as it arrives in a bundle's _CodeSignature: never crashes the reader, only
// a document sealed by the key verifies, and what verifies is exactly its first line.

#include "FuzzInput.h"
#include "signature/Keys.h"
#include "signature/SealedDocument.h"

namespace {

const QByteArray &privateKey()
{
    static const QByteArray key(32, '\x51');
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzInput::bytes(data, size);
    const QByteArray publicKey = BundleSignature::publicKeyOf(privateKey());
    const std::optional<QByteArray> body = BundleSignature::sealedBody(input);
    QByteArray verified;
    const BundleSignature::Unseal result = BundleSignature::unseal(input, publicKey, verified);
    FuzzInput::require((result == BundleSignature::Unseal::malformed) == !body);
    if (result == BundleSignature::Unseal::ok)
        FuzzInput::require(verified == *body && !verified.contains('\n'));

    // The input's first line, sealed by the key, verifies as itself; changed, it does not.
    const QByteArray line = input.left(input.indexOf('\n') < 0 ? input.size() : input.indexOf('\n'));
    const QByteArray sealed = BundleSignature::seal(line, privateKey());
    FuzzInput::require(BundleSignature::unseal(sealed, publicKey, verified) == BundleSignature::Unseal::ok
                       && verified == line);
    QByteArray forged = sealed;
    forged[0] = char(forged.at(0) ^ 1);
    FuzzInput::require(BundleSignature::unseal(forged, publicKey, verified) != BundleSignature::Unseal::ok);
    return 0;
}
