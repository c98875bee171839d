#include "core/cards/automation_card_policy.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace brevane::AutomationCardPolicy {

namespace {

// "Parses as a URL" means a valid URL under strict parsing: text with spaces, stray "%" or other
// characters a URL may not hold is no URL at all rather than something repaired behind the sender's back.
QUrl parseStrict(const QString &text)
{
    return QUrl(text, QUrl::StrictMode);
}

bool isWebScheme(const QString &lowerScheme)
{
    return lowerScheme == u"http" || lowerScheme == u"https";
}

// The last segment of the decoded path, ignoring trailing slashes, so that a folder link names the folder.
// A path of slashes alone gives "/", an empty path gives "".
QString lastPathComponent(const QUrl &url)
{
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        return {};
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == u"/")
        return path;
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool isUsableComponent(const QString &component)
{
    return !component.isEmpty() && component != u"/";
}

// The first query item named "name" (any letter case) decides: its trimmed value when it has one,
// otherwise no name from the query at all; then the last path component.
std::optional<QString> shortcutName(const QUrl &url)
{
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : items) {
        if (name.compare(u"name", Qt::CaseInsensitive) != 0)
            continue;
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
        break;
    }
    const QString last = lastPathComponent(url);
    if (isUsableComponent(last))
        return last;
    return std::nullopt;
}

// QString::trimmed() strips exactly the white space and line breaks the rules mean: the Unicode space
// separators, tab, LF, VT, FF, CR, NEL and the line and paragraph separators.
bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

QSet<QString> reservedSymbols()
{
    return {
        QStringLiteral("key.fill"),
        QStringLiteral("message.fill"),
        QStringLiteral("envelope.fill"),
        QStringLiteral("exclamationmark.bubble.fill"),
        QStringLiteral("exclamationmark.shield.fill"),
        QStringLiteral("bell.badge.fill"),
        QStringLiteral("exclamationmark.triangle.fill"),
        QStringLiteral("lock.fill"),
        QStringLiteral("arrow.clockwise"),
        QStringLiteral("video.fill"),
        QStringLiteral("brevane.tomato"),
    };
}

QString rawValue(Priority priority)
{
    switch (priority) {
    case Priority::normal:
        return QStringLiteral("normal");
    case Priority::urgent:
        return QStringLiteral("urgent");
    }
    return QStringLiteral("normal");
}

std::optional<Priority> priorityFromRawValue(QStringView raw)
{
    for (Priority priority : kAllPriorities) {
        if (raw == rawValue(priority))
            return priority;
    }
    return std::nullopt;
}

double sanitizedDuration(std::optional<double> seconds)
{
    if (!seconds || std::isnan(*seconds))
        return defaultDuration;
    return std::clamp(*seconds, minimumDuration, maximumDuration);
}

QString sanitizedSymbol(const std::optional<QString> &name)
{
    if (!name)
        return automationSymbol.toString();
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty() || reservedSymbols().contains(trimmed))
        return automationSymbol.toString();
    return trimmed;
}

std::optional<QString> bodyText(const std::optional<QString> &message, const std::optional<QString> &body)
{
    if (message && !isBlank(*message))
        return message;
    if (body && !isBlank(*body))
        return body;
    return std::nullopt;
}

Priority sanitizedPriority(const std::optional<QString> &value, Door door)
{
    if (door == Door::deepLink || !value)
        return Priority::normal;
    return value->trimmed().toLower() == u"urgent" ? Priority::urgent : Priority::normal;
}

QSet<QString> allowedOpenURLSchemes(Door door)
{
    switch (door) {
    case Door::authenticated:
        return {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
            QStringLiteral("file"), QStringLiteral("shortcuts")};
    case Door::deepLink:
        return {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
    }
    return {};
}

std::optional<QString> sanitizedOpenURL(const std::optional<QString> &text, Door door)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url = parseStrict(trimmed);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty() || !allowedOpenURLSchemes(door).contains(scheme))
        return std::nullopt;
    if (isWebScheme(scheme) && url.host().isEmpty())
        return std::nullopt;
    return trimmed;
}

QString openButtonLabel(const QString &text)
{
    const QUrl url = parseStrict(text);
    const QString scheme = url.isValid() ? url.scheme().toLower() : QString();
    if (scheme.isEmpty())
        return QStringLiteral("Open link");
    if (isWebScheme(scheme)) {
        // The ASCII form: a Unicode rendering of an "xn--" host can spell a look-alike of a trusted name.
        const QString host = url.host(QUrl::EncodeUnicode);
        return host.isEmpty() ? QStringLiteral("Open link") : QStringLiteral("Open ") + host;
    }
    if (scheme == u"mailto")
        return QStringLiteral("Compose email");
    if (scheme == u"file") {
        const QString last = lastPathComponent(url);
        return isUsableComponent(last) ? QStringLiteral("Open ") + last : QStringLiteral("Open file");
    }
    if (scheme == u"shortcuts") {
        const std::optional<QString> name = shortcutName(url);
        return name ? QStringLiteral("Open ") + *name : QStringLiteral("Open Shortcuts");
    }
    return QStringLiteral("Open link");
}

} // namespace brevane::AutomationCardPolicy
