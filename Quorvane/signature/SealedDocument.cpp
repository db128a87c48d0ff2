/*
 * Signs a body with Ed25519 and takes a sealed document apart again. sealedBody() checks only the
 * form; unseal() builds on it and then verifies the signature over the body's exact bytes.
 */
#include "signature/SealedDocument.h"

#include "signature/Keys.h"
#include "signature/OpenSslHandles.h"

namespace BundleSignature {

namespace {

constexpr qsizetype signatureSize = 64;

} // namespace

QByteArray seal(const QByteArray &body, const QByteArray &privateKey)
{
    const Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(privateKey.constData()),
                                                size_t(privateKey.size())));
    const MdCtx context(EVP_MD_CTX_new());
    QByteArray signature(signatureSize, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    // Ed25519 does its own hashing, so no digest is named and the whole body is signed in one
    // call. Any failure gives an empty array.
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                          reinterpret_cast<const unsigned char *>(body.constData()), size_t(body.size()))
            != 1)
        return {};
    return body + '\n' + signature.toHex() + '\n';
}

std::optional<QByteArray> sealedBody(const QByteArray &sealed)
{
    // The first newline ends the body, so a body must not contain one; compact JSON escapes those
    // inside strings.
    const qsizetype split = sealed.indexOf('\n');
    // A 10-byte body must come to 10 + 1 + 128 + 1 = 140 bytes, so nothing can trail the
    // signature.
    if (split < 0 || sealed.size() != split + 1 + signatureSize * 2 + 1 || !sealed.endsWith('\n')
        || !isLowerHex(sealed.mid(split + 1, signatureSize * 2), signatureSize * 2))
        return std::nullopt;
    return sealed.left(split);
}

Unseal unseal(const QByteArray &sealed, const QByteArray &publicKey, QByteArray &body)
{
    const std::optional<QByteArray> candidate = sealedBody(sealed);
    if (!candidate || publicKey.size() != keySize)
        return Unseal::malformed;
    const QByteArray signature = QByteArray::fromHex(sealed.mid(candidate->size() + 1, signatureSize * 2));

    const Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                               size_t(publicKey.size())));
    const MdCtx context(EVP_MD_CTX_new());
    // Only 1 means verified; 0 and negative results both count as a bad signature.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(candidate->constData()),
                            size_t(candidate->size()))
            != 1)
        return Unseal::badSignature;
    // Written only after verification, so on other results the caller's body is unchanged.
    body = *candidate;
    return Unseal::ok;
}

} // namespace BundleSignature
