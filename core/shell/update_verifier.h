#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace brevane::UpdateVerifier {

// Whether a downloaded update may be accepted: it must come from an "https" feed and carry a valid
// Ed25519 signature made with the update key. The signature and the key are standard Base64, decoded
// strictly: nothing outside the alphabet (no line breaks, no spaces) is skipped. Pure: no state, no
// I/O, any thread.

// Why an update is refused, in the order the checks run.
enum class VerificationError {
    insecureFeedURL, // the feed URL has no scheme, or not "https" in any letter case
    malformedSignature, // not Base64, or not exactly 64 bytes
    malformedPublicKey, // not Base64, or not a raw Ed25519 public key of 32 bytes
    signatureMismatch, // the signature does not verify for the artifact under the key
};

[[nodiscard]] bool isSecureFeedURL(const QUrl &feedURL);

// None when the signature verifies; the first failing check otherwise.
[[nodiscard]] std::optional<VerificationError> verifyArtifact(
    const QByteArray &artifact, const QString &signatureBase64, const QString &publicKeyBase64);

// The feed's scheme first, without looking at the signature, then verifyArtifact.
[[nodiscard]] std::optional<VerificationError> assertUpdateTrusted(const QUrl &feedURL,
    const QByteArray &artifact, const QString &signatureBase64, const QString &publicKeyBase64);

} // namespace brevane::UpdateVerifier
