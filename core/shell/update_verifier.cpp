/*
 * Checks an artifact's bytes against an Ed25519 signature. assertUpdateTrusted() looks at the feed
 * URL first, then hands over to verifyArtifact(), which decodes signature and key, loads the key
 * into OpenSSL and verifies the whole artifact in one call. The first failing step decides the
 * error returned. An empty optional means success, so a caller must read a present value as
 * refusal.
 */
#include "core/shell/update_verifier.h"

#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace brevane::UpdateVerifier {

namespace {

// Both lengths count decoded bytes: 64 bytes are 88 Base64 characters with padding, 32 bytes are
// 44.
constexpr qsizetype kSignatureLength = 64;
constexpr qsizetype kPublicKeyLength = 32;

std::optional<QByteArray> decodeStrict(const QString &text)
{
    // Without the abort flag Qt skips characters outside the alphabet, so a text with a stray
    // space or line break would still decode.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Latin-1 conversion turns characters it cannot hold into '?', which the decoder refuses.
    if (!decoded || text.size() != text.toLatin1().size())
        return std::nullopt;
    return decoded.decoded;
}

// Lets unique_ptr release the key on every return path; the deleter does not run for a null
// pointer.
struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

bool isSecureFeedURL(const QUrl &feedURL)
{
    // Only the scheme is judged, not the host or path; a relative URL has no scheme and is
    // refused.
    return !feedURL.scheme().isEmpty() && feedURL.scheme().toLower() == QStringLiteral("https");
}

std::optional<VerificationError> verifyArtifact(
    const QByteArray &artifact, const QString &signatureBase64, const QString &publicKeyBase64)
{
    const std::optional<QByteArray> signature = decodeStrict(signatureBase64);
    if (!signature || signature->size() != kSignatureLength)
        return VerificationError::malformedSignature;
    const std::optional<QByteArray> keyBytes = decodeStrict(publicKeyBase64);
    if (!keyBytes || keyBytes->size() != kPublicKeyLength)
        return VerificationError::malformedPublicKey;
    const std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
        reinterpret_cast<const unsigned char *>(keyBytes->constData()), std::size_t(keyBytes->size())));
    if (!key) {
        ERR_clear_error();
        return VerificationError::malformedPublicKey;
    }
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 hashes the message itself: no digest is named, and verification is one-shot.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return VerificationError::signatureMismatch;
    // The result is 1 for a match, 0 for a mismatch and possibly negative for other errors, so it
    // must be compared with 1 and not tested as a boolean.
    const int verified = EVP_DigestVerify(context.get(),
        reinterpret_cast<const unsigned char *>(signature->constData()), std::size_t(signature->size()),
        reinterpret_cast<const unsigned char *>(artifact.constData()), std::size_t(artifact.size()));
    if (verified != 1) {
        // A refused signature leaves OpenSSL's per-thread error queue filled; the next TLS user
        // of this thread must not read it as its own.
        ERR_clear_error();
        return VerificationError::signatureMismatch;
    }
    return std::nullopt;
}

std::optional<VerificationError> assertUpdateTrusted(const QUrl &feedURL, const QByteArray &artifact,
    const QString &signatureBase64, const QString &publicKeyBase64)
{
    // A feed that is not https is refused here whatever the signature says, before any decoding.
    if (!isSecureFeedURL(feedURL))
        return VerificationError::insecureFeedURL;
    return verifyArtifact(artifact, signatureBase64, publicKeyBase64);
}

} // namespace brevane::UpdateVerifier
