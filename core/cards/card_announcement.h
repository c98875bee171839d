#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace brevane {
struct ActivityItem;
}

// The one sentence the shell hands to the screen reader when a card is shown:
// a heading saying what kind of card it is, then the card's text on one line,
// cut to a length that can be listened to.
namespace brevane::CardAnnouncement {

// The most characters of the card's text that are spoken. Characters are what
// a person sees (grapheme clusters), not bytes or UTF-16 units.
inline constexpr qsizetype maxSpokenMessage = 200;

enum class Kind {
    text,
    email,
    automation,
    notice,
};

// The shell's choice of kind, first match wins: an automation card; a card with
// a reply handle or the "message.fill" symbol is a text; "envelope.fill" is an
// e-mail; anything else a notice.
[[nodiscard]] Kind kind(const ActivityItem &item);

[[nodiscard]] QString text(Kind kind, const QString &title, const std::optional<QString> &message);

} // namespace brevane::CardAnnouncement
