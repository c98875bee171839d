#pragma once

#include <QByteArray>

#include <optional>

namespace brevane::SecureRandom {

// Random bytes for tokens and keys, from the operating system's cryptographic
// generator only. There is deliberately no weaker fallback: when the generator
// fails, the caller's operation fails.
[[nodiscard]] std::optional<QByteArray> bytes(qsizetype count);

} // namespace brevane::SecureRandom
