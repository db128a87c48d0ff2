#pragma once

#include <QByteArray>
#include <optional>

// Ed25519 keys as raw bytes: 32-byte public keys and 32-byte private seeds. A private key file
// holds the seed as 64 lower-case hex digits and a newline.
namespace BundleSignature {

inline constexpr qsizetype keySize = 32;

// Exactly `length` lower-case hex digits, the one way keys, digests and signatures are written.
[[nodiscard]] bool isLowerHex(const QByteArray &text, qsizetype length);

[[nodiscard]] QByteArray newPrivateKey();
[[nodiscard]] QByteArray publicKeyOf(const QByteArray &privateKey);
[[nodiscard]] std::optional<QByteArray> keyFromHex(const QByteArray &hex);
[[nodiscard]] QByteArray privateKeyFile(const QByteArray &privateKey);
[[nodiscard]] std::optional<QByteArray> privateKeyFromFile(const QByteArray &file);

} // namespace BundleSignature
