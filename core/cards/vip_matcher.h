#pragma once

#include <QString>

// Whether the handle a message came from and the handle stored for a VIP denote the
// same person. Messages keeps numbers in several forms and users type them with any
// punctuation, so both sides are reduced to a canonical form first. Pure and stateless.
namespace brevane::VIPMatcher {

// E-mail addresses (anything with an at sign) trimmed and lowercased; otherwise the
// numeric characters in order, without one leading trunk zero; otherwise the trimmed,
// lowercased text.
[[nodiscard]] QString normalize(const QString &handle);

// Equal canonical forms, or two all-numeric forms of which the longer ends with the
// shorter and the shorter has at least 8 characters. Symmetric.
[[nodiscard]] bool matches(const QString &handle, const QString &contact);

} // namespace brevane::VIPMatcher
