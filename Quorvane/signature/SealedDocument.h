#pragma once

#include <QByteArray>
#include <optional>

// A sealed document is one line of compact JSON (the exact bytes that are signed), a newline,
// the 64-byte Ed25519 signature as 128 lower-case hex digits, and a newline.
namespace BundleSignature {

// The body and the signature over exactly its bytes.
[[nodiscard]] QByteArray seal(const QByteArray &body, const QByteArray &privateKey);
// The body when `sealed` has the sealed form and its signature verifies under `publicKey`.
enum class Unseal { ok, malformed, badSignature };
[[nodiscard]] Unseal unseal(const QByteArray &sealed, const QByteArray &publicKey, QByteArray &body);
// The body of a well-formed sealed document, its signature unchecked: for the signer, which
// holds no anchor to check it with.
[[nodiscard]] std::optional<QByteArray> sealedBody(const QByteArray &sealed);

} // namespace BundleSignature
