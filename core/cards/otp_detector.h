#pragma once

#include <QString>

#include <optional>

// Finds the one-time verification code in a short text (a message, a notification's
// title, subtitle or body, a mail subject). Pure and stateless.
namespace brevane::OTPDetector {

// The code as it stands in the text: 4 to 8 decimal digits of any script. None when the
// text does not talk about a code, holds no candidate, or the only candidate looks like a
// year or the last digits of a card.
[[nodiscard]] std::optional<QString> detect(const QString &text);

// Whether the text talks about a verification code at all.
[[nodiscard]] bool containsKeyword(const QString &text);

} // namespace brevane::OTPDetector
