/*
 * Encrypts and decrypts one byte array per call through OpenSSL's EVP interface, keeping no state
 * between calls. Both directions check sizes first, then run init, update and final on a fresh
 * context, and return nothing as soon as a step fails. What `seal` returns is what `open` expects,
 * so the offsets in the two must change together.
 */
#include "core/cards/sealed_box.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <openssl/evp.h>

namespace brevane::SealedBox {
namespace {

// Lets the unique_ptr release the OpenSSL context on each early return.
struct ContextFree
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

const unsigned char *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// The non-const data() detaches a shared array, so writes through this pointer cannot reach
// another copy.
unsigned char *bytesOf(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

} // namespace

std::optional<QByteArray> seal(const QByteArray &plain, const QByteArray &key, const QByteArray &nonce)
{
    // EVP takes lengths as int, so the plain size is capped to keep the casts below lossless. The
    // same nonce must not be used twice with one key, which GCM does not survive; nothing here can
    // detect that.
    if (key.size() != kKeySize || nonce.size() != kNonceSize || plain.size() > INT_MAX - kOverhead)
        return std::nullopt;
    Context context(EVP_CIPHER_CTX_new());
    if (!context)
        return std::nullopt;
    // 12 bytes is GCM's default IV length, so no explicit length control is needed.
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) != 1)
        return std::nullopt;

    // Five plain bytes give 12 + 5 + 16 = 33.
    QByteArray combined(kNonceSize + plain.size() + kTagSize, Qt::Uninitialized);
    std::copy(nonce.cbegin(), nonce.cend(), combined.begin());
    unsigned char *out = bytesOf(combined) + kNonceSize;
    int written = 0;
    // Empty input skips the update and still yields a valid 28-byte box, nonce and tag only.
    if (!plain.isEmpty()
        && EVP_EncryptUpdate(context.get(), out, &written, bytesOf(plain), static_cast<int>(plain.size()))
            != 1)
        return std::nullopt;
    int finalWritten = 0;
    if (EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return std::nullopt;
    if (written + finalWritten != plain.size())
        return std::nullopt;
    // The tag exists only after the final step, so this cannot move up.
    if (EVP_CIPHER_CTX_ctrl(
            context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), out + plain.size())
        != 1)
        return std::nullopt;
    return combined;
}

std::optional<QByteArray> open(const QByteArray &combined, const QByteArray &key)
{
    if (key.size() != kKeySize || combined.size() < kOverhead || combined.size() > INT_MAX)
        return std::nullopt;
    // A 33-byte box leaves 33 - 28 = 5 cipher bytes; the size check above keeps this from going
    // negative.
    const qsizetype cipherSize = combined.size() - kOverhead;
    const unsigned char *nonce = bytesOf(combined);
    const unsigned char *cipher = nonce + kNonceSize;
    // A copy, because the control call below takes a non-const pointer.
    QByteArray tag = combined.right(kTagSize);

    Context context(EVP_CIPHER_CTX_new());
    if (!context)
        return std::nullopt;
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), nonce) != 1)
        return std::nullopt;
    QByteArray plain(cipherSize, Qt::Uninitialized);
    int written = 0;
    if (cipherSize > 0
        && EVP_DecryptUpdate(context.get(), bytesOf(plain), &written, cipher, static_cast<int>(cipherSize))
            != 1)
        return std::nullopt;
    // The expected tag must be set before the final step, which compares against it.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), bytesOf(tag))
        != 1)
        return std::nullopt;
    int finalWritten = 0;
    // The tag is checked here; until it passes, `plain` must not be used.
    if (EVP_DecryptFinal_ex(context.get(), bytesOf(plain) + written, &finalWritten) != 1)
        return std::nullopt;
    if (written + finalWritten != cipherSize)
        return std::nullopt;
    return plain;
}

} // namespace brevane::SealedBox
