/*
 * Makes Ed25519 keys and converts them between raw bytes, hex and the text of a key file. Failures
 * come back as an empty array from the functions that make keys, and as no value from those that
 * read them.
 */
#include "signature/Keys.h"

#include "signature/OpenSslHandles.h"

#include <algorithm>
#include <openssl/rand.h>

namespace BundleSignature {

bool isLowerHex(const QByteArray &text, qsizetype length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

QByteArray newPrivateKey()
{
    QByteArray key(keySize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), int(keySize)) != 1)
        return {};
    return key;
}

QByteArray publicKeyOf(const QByteArray &privateKey)
{
    const Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(privateKey.constData()),
                                                size_t(privateKey.size())));
    QByteArray publicKey(keySize, Qt::Uninitialized);
    // Holds the buffer size going in and the number of bytes written coming out, which is why it
    // is checked again after the call.
    size_t length = size_t(publicKey.size());
    if (!key
        || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(publicKey.data()), &length) != 1
        || length != size_t(keySize))
        return {};
    return publicKey;
}

std::optional<QByteArray> keyFromHex(const QByteArray &hex)
{
    // fromHex() skips characters that are not hex digits, so the text has to be checked before it
    // is decoded.
    if (!isLowerHex(hex, keySize * 2))
        return std::nullopt;
    return QByteArray::fromHex(hex);
}

QByteArray privateKeyFile(const QByteArray &privateKey)
{
    return privateKey.toHex() + '\n';
}

std::optional<QByteArray> privateKeyFromFile(const QByteArray &file)
{
    // The newline is required, so a file cut short before its end is refused.
    if (!file.endsWith('\n'))
        return std::nullopt;
    return keyFromHex(file.chopped(1));
}

} // namespace BundleSignature
