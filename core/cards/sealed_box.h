#pragma once

#include <QByteArray>

#include <optional>

namespace brevane::SealedBox {

// AES-256-GCM in the combined layout: the 12 nonce bytes, then the ciphertext
// (as long as the plain bytes), then the 16-byte tag. No additional
// authenticated data. The nonce is an argument so that the caller owns the
// random source and the function stays pure.

inline constexpr qsizetype kKeySize = 32;
inline constexpr qsizetype kNonceSize = 12;
inline constexpr qsizetype kTagSize = 16;
// Nonce plus tag: nothing shorter can ever be a sealed box.
inline constexpr qsizetype kOverhead = kNonceSize + kTagSize;

// The combined bytes; none when the key or the nonce has the wrong length or the
// cipher fails.
[[nodiscard]] std::optional<QByteArray> seal(
    const QByteArray &plain, const QByteArray &key, const QByteArray &nonce);

// The plain bytes; none when `combined` is shorter than kOverhead, the key has
// the wrong length, or authentication fails (wrong key, altered bytes).
[[nodiscard]] std::optional<QByteArray> open(const QByteArray &combined, const QByteArray &key);

} // namespace brevane::SealedBox
