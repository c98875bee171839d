/*
 * Finds a meeting link in free text in two stages. firstIn() picks out anything shaped like a web
 * link and trims it, then accepted() parses the candidate and checks its scheme and host against
 * serviceHosts(). A refused candidate does not end the search: the next one in the same text is
 * tried, then the next field.
 */
#include "core/calendar/meeting_link.h"

#include <QRegularExpression>
#include <QUrl>

namespace brevane::MeetingLink {

namespace {

bool isTrailingPunctuation(QChar c)
{
    static const QString kTrailing = QStringLiteral(".,;:)]}>\"'");
    return kTrailing.contains(c);
}

bool accepted(const QString &candidate)
{
    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https"))
        return false;
    // The encoded form is plain ASCII, like the entries of serviceHosts(), so hosts with other
    // letters are compared in that form too.
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return false;
    for (const QString &service : serviceHosts()) {
        // The added dot makes the suffix match whole labels: us02.zoom.us matches zoom.us, but
        // notzoom.us does not.
        if (host == service || host.endsWith(QLatin1Char('.') + service))
            return true;
    }
    return false;
}

std::optional<QString> firstIn(const QString &text)
{
    // Plain http is matched too, but accepted() then refuses it and the search moves on.
    static const QRegularExpression kLink(
        QStringLiteral("https?://[^\\s\"'<>]+"), QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator matches = kLink.globalMatch(text);
    while (matches.hasNext()) {
        QString candidate = matches.next().captured();
        // Marks come off one at a time, so a link followed by ")." loses the full stop first and
        // then the bracket.
        while (!candidate.isEmpty() && isTrailingPunctuation(candidate.back()))
            candidate.chop(1);
        if (accepted(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace

const QStringList &serviceHosts()
{
    static const QStringList kHosts {
        QStringLiteral("zoom.us"),
        QStringLiteral("meet.google.com"),
        QStringLiteral("teams.microsoft.com"),
        QStringLiteral("teams.live.com"),
        QStringLiteral("webex.com"),
        QStringLiteral("whereby.com"),
        QStringLiteral("gotomeeting.com"),
        QStringLiteral("bluejeans.com"),
        QStringLiteral("chime.aws"),
        QStringLiteral("meet.jit.si"),
        QStringLiteral("around.co"),
    };
    return kHosts;
}

std::optional<QString> detect(const std::optional<QString> &url, const std::optional<QString> &location,
    const std::optional<QString> &notes)
{
    // The order of this list is the priority of the fields; a later field is read only when the
    // earlier ones held no accepted link.
    for (const std::optional<QString> *text : {&url, &location, &notes}) {
        if (!text->has_value() || (*text)->isEmpty())
            continue;
        if (std::optional<QString> link = firstIn(**text))
            return link;
    }
    return std::nullopt;
}

} // namespace brevane::MeetingLink
