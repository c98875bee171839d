#include "core/cards/card_announcement.h"

#include "core/base/graphemes.h"
#include "core/base/horizontal_whitespace.h"
#include "core/cards/activity_item.h"

namespace brevane::CardAnnouncement {
namespace {

struct Heading
{
    QString text;
    QString separator;
};

Heading heading(Kind kind, const QString &title)
{
    const QString trimmed = title.trimmed();
    const bool named = !trimmed.isEmpty();
    switch (kind) {
    case Kind::text:
        return {named ? QStringLiteral("Message from ") + trimmed : QStringLiteral("New message"),
            QStringLiteral(": ")};
    case Kind::email:
        return {named ? QStringLiteral("Email from ") + trimmed : QStringLiteral("New email"),
            QStringLiteral(": ")};
    case Kind::automation:
        return {named ? QStringLiteral("Automation: ") + trimmed : QStringLiteral("Automation"),
            QStringLiteral(". ")};
    case Kind::notice:
        return {named ? trimmed : QStringLiteral("Brevane"), QStringLiteral(". ")};
    }
    return {trimmed, QStringLiteral(". ")};
}

} // namespace

Kind kind(const ActivityItem &item)
{
    if (item.origin == CardOrigin::automation)
        return Kind::automation;
    if (item.replyHandle.has_value() || item.symbol == u"message.fill")
        return Kind::text;
    if (item.symbol == u"envelope.fill")
        return Kind::email;
    return Kind::notice;
}

QString text(Kind kind, const QString &title, const std::optional<QString> &message)
{
    const Heading head = heading(kind, title);

    // QString::trimmed drops exactly white space and line breaks (Z*, tab, LF..CR, NEL).
    QString spoken = message.value_or(QString()).trimmed();
    spoken.replace(u'\n', u' ');
    if (Graphemes::count(spoken) > maxSpokenMessage)
        // Line breaks other than the line feed (CR, U+2028, ...) survive the cut: only line
        // feeds were turned into spaces, and only horizontal white space is trimmed.
        spoken = HorizontalWhitespace::trimmed(Graphemes::prefix(spoken, maxSpokenMessage)).toString()
            + QChar(0x2026);

    if (spoken.isEmpty())
        return head.text;
    return head.text + head.separator + spoken;
}

} // namespace brevane::CardAnnouncement
