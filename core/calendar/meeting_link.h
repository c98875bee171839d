#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace brevane::MeetingLink {

// The hosts that serve video-meeting join links, in the order they are tried.
[[nodiscard]] const QStringList &serviceHosts();

// The first join link in the event's own URL, then its location, then its
// notes: an https link whose host is a service host or a subdomain of one,
// with trailing punctuation of running text removed and otherwise exactly as
// written. Recognised by form and host alone; nothing is fetched.
[[nodiscard]] std::optional<QString> detect(const std::optional<QString> &url,
    const std::optional<QString> &location, const std::optional<QString> &notes);

} // namespace brevane::MeetingLink
