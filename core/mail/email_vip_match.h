#pragma once

#include <QStringList>
#include <QStringView>

// Whether a sender address belongs to one of the user's e-mail VIP entries, each a full address or
// a whole domain, as typed in the mailbox settings. Addresses are compared in their ASCII form:
// trimmed, A to Z lower-cased and nothing else, domains as IDNA A-labels, so that a look-alike
// character never matches. Pure and stateless.
namespace brevane::EmailVIPMatch {

// A "+tag" after the local part is ignored on both sides; a domain entry ("example.com" or
// "@example.com") also matches every subdomain, an address entry only its own domain.
[[nodiscard]] bool matches(QStringView sender, QStringView entry);

// Any entry, tested in list order; an empty list matches nothing.
[[nodiscard]] bool matches(QStringView sender, const QStringList &vips);

} // namespace brevane::EmailVIPMatch
