#include "core/api/agent_event_parser.h"

#include "core/base/graphemes.h"
#include "core/base/horizontal_whitespace.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QList>
#include <QStringView>
#include <QTextBoundaryFinder>

namespace brevane::AgentEventParser {

namespace {

constexpr qsizetype kDetailLimit = 180;
// A blank this close to the end of the cut (itself and what follows it, in characters) ends the
// text there, so the last word is not broken; a blank further back is not used.
constexpr qsizetype kWordBoundaryReach = 29;

std::optional<QString> stringValue(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString withoutTrailingSlash(const QString &folder)
{
    return folder.size() > 1 && folder.endsWith(u'/') ? folder.first(folder.size() - 1) : folder;
}

// The name of the working folder, unless it is the home folder or the root (a session started there
// is about no project in particular).
std::optional<QString> projectName(const std::optional<QString> &workingFolder, const QString &home)
{
    if (!workingFolder || workingFolder->isEmpty())
        return std::nullopt;
    const QString folder = withoutTrailingSlash(*workingFolder);
    if (folder == withoutTrailingSlash(home) || folder == u"/")
        return std::nullopt;
    QStringView rest(folder);
    while (rest.endsWith(u'/'))
        rest.chop(1);
    const QStringView component = rest.sliced(rest.lastIndexOf(u'/') + 1);
    if (component.isEmpty())
        return std::nullopt;
    return component.toString();
}

// The platform's newline set: LF, VT, FF, CR (with CR LF as one break), NEL and the Unicode line
// and paragraph separators.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QList<QStringView> replyLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        lines.append(text.sliced(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines.append(text.sliced(start));
    return lines;
}

bool isMarkdownMark(QChar c)
{
    return c == u'#' || c == u'>' || c == u'-' || c == u'*';
}

bool isBlankOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// One reply line without Markdown marks and with every run of blanks and tabs made one blank; empty
// when nothing is left.
QString cleanedLine(QStringView line)
{
    while (!line.isEmpty() && isMarkdownMark(line.front()))
        line = HorizontalWhitespace::trimmed(line.sliced(1));
    QString text = line.toString();
    text.remove(QStringLiteral("**"));
    text.remove(u'`');
    QString joined;
    joined.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlankOrTab(text[i]))
            ++i;
        const qsizetype wordStart = i;
        while (i < text.size() && !isBlankOrTab(text[i]))
            ++i;
        if (i == wordStart)
            break;
        if (!joined.isEmpty())
            joined += u' ';
        joined += QStringView(text).sliced(wordStart, i - wordStart);
    }
    return joined;
}

bool isCutTrimmed(QChar c)
{
    return c == u' ' || c == u',' || c == u';' || c == u':' || c == u'.';
}

// `text` cut to `limit` characters (grapheme clusters), at a blank near the end when there is one,
// with trailing punctuation dropped and an ellipsis added; unchanged when it is short enough.
QString cut(const QString &text, qsizetype limit)
{
    if (Graphemes::count(text) <= limit)
        return text;
    const QString head = Graphemes::prefix(text, limit);
    qsizetype end = head.size();
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, head);
    qsizetype clusterIndex = 0;
    qsizetype start = 0;
    qsizetype lastBlank = -1;
    qsizetype lastBlankIndex = 0;
    for (qsizetype next = clusters.toNextBoundary(); next != -1; next = clusters.toNextBoundary()) {
        if (next - start == 1 && head[start] == u' ') {
            lastBlank = start;
            lastBlankIndex = clusterIndex;
        }
        start = next;
        ++clusterIndex;
    }
    if (lastBlank >= 0 && clusterIndex - lastBlankIndex <= kWordBoundaryReach)
        end = lastBlank;
    QStringView kept = QStringView(head).first(end);
    while (!kept.isEmpty() && isCutTrimmed(kept.front()))
        kept = kept.sliced(1);
    while (!kept.isEmpty() && isCutTrimmed(kept.back()))
        kept.chop(1);
    return kept.toString() + u'\u2026';
}

} // namespace

QSet<QString> needsYouNotificationTypes()
{
    return {QStringLiteral("permission_prompt"), QStringLiteral("elicitation_dialog"),
        QStringLiteral("elicitation_url_dialog"), QStringLiteral("agent_needs_input")};
}

std::optional<QString> summary(const std::optional<QString> &text, qsizetype limit)
{
    if (!text)
        return std::nullopt;
    bool inFence = false;
    for (QStringView rawLine : replyLines(*text)) {
        const QStringView line = HorizontalWhitespace::trimmed(rawLine);
        if (line.startsWith(u"```")) {
            inFence = !inFence;
            continue;
        }
        if (inFence || line.isEmpty())
            continue;
        const QString cleaned = cleanedLine(line);
        if (!cleaned.isEmpty())
            return cut(cleaned, limit);
    }
    return std::nullopt;
}

AgentEvent oversize(AgentSource source)
{
    return AgentEvent {.source = source, .kind = AgentEvent::Kind::finished};
}

std::optional<AgentEvent> parse(AgentSource source, const QByteArray &body, const QString &home)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<QString> name = stringValue(object, u"hook_event_name");
    if (!name)
        return std::nullopt;

    AgentEvent event {.source = source};
    event.project = projectName(stringValue(object, u"cwd"), home);
    event.sessionID = stringValue(object, u"session_id");

    std::optional<QString> rawDetail;
    if (*name == u"Stop") {
        // A subagent's stop is not the end of the user's run.
        if (object.contains(u"agent_id"))
            return std::nullopt;
        event.kind = AgentEvent::Kind::finished;
        rawDetail = stringValue(object, u"last_assistant_message");
    } else if (*name == u"Notification") {
        const std::optional<QString> type = stringValue(object, u"notification_type");
        if (type && !needsYouNotificationTypes().contains(*type))
            return std::nullopt;
        event.kind = AgentEvent::Kind::needsYou;
        rawDetail = stringValue(object, u"message");
        if (!rawDetail)
            rawDetail = stringValue(object, u"title");
    } else if (*name == u"PermissionRequest") {
        event.kind = AgentEvent::Kind::needsYou;
        const QJsonValue input = object.value(u"tool_input");
        if (input.isObject()) {
            const QJsonObject toolInput = input.toObject();
            rawDetail = stringValue(toolInput, u"description");
            if (!rawDetail) {
                if (const auto command = stringValue(toolInput, u"command"))
                    rawDetail = QStringLiteral("Wants to run ") + *command;
            }
        }
        if (!rawDetail) {
            if (const auto tool = stringValue(object, u"tool_name"))
                rawDetail = QStringLiteral("Wants to use ") + *tool;
        }
    } else {
        return std::nullopt;
    }
    event.detail = summary(rawDetail, kDetailLimit);
    return event;
}

} // namespace brevane::AgentEventParser
