#include "core/shell/deep_link.h"

#include "core/base/graphemes.h"
#include "core/cards/automation_card_policy.h"

#include <QByteArray>

#include <locale.h>
#include <stdlib.h>

namespace brevane::DeepLink {

namespace {

using AutomationCardPolicy::Door;

// The C library's "C" locale as an object of its own, so that reading a number never depends on the
// locale the process runs in (where "2,5" may be a number and "2.5" may not). glibc hands out its
// built-in C locale here without allocating.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value when all of it is one floating-point number in the C library's reading. strtod_l would skip
// leading white space and stop quietly before anything it cannot read (an embedded NUL included), so
// both are checked here.
std::optional<double> cNumber(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || isCSpace(bytes.front()))
        return std::nullopt;
    const locale_t locale = cLocale();
    if (locale == locale_t(nullptr))
        return std::nullopt;
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, locale);
    // Out of range is no failure: an overflow reads as infinity and an underflow as (almost) zero, which
    // the clamp then treats as a very long or very short duration.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

QString decoded(QStringView encoded)
{
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

bool isPersistentValue(const std::optional<QString> &value)
{
    return value && (*value == u"1" || value->toLower() == u"true");
}

} // namespace

QString heldAnswer(TriageMode mode)
{
    return QStringLiteral("card held and counted, not shown (triage mode: %1)").arg(whatGetsThrough(mode));
}

QString noTitleLine(const QUrl &url)
{
    return QStringLiteral("Brevane deep link: no title in ") + url.toString(QUrl::FullyEncoded)
        + QStringLiteral(", nothing to post");
}

std::optional<QUrl> parse(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool isOwn(const QUrl &url)
{
    // An invalid QUrl still reports the scheme it saw; it counts as a URL that did not split into its
    // components.
    return url.isValid() && url.scheme().compare(scheme, Qt::CaseInsensitive) == 0;
}

QHash<QString, QString> queryItems(const QUrl &url)
{
    QHash<QString, QString> items;
    if (!url.hasQuery())
        return items;
    // Split the encoded form: an escaped "&" or "=" (%26, %3D) belongs to a name or value, not between them.
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QStringView item : QStringView(query).split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0)
            continue;
        items.insert(decoded(item.left(equals)), decoded(item.mid(equals + 1)));
    }
    return items;
}

double duration(const std::optional<QString> &value)
{
    return AutomationCardPolicy::sanitizedDuration(value ? cNumber(*value) : std::nullopt);
}

Outcome interpret(const QUrl &url, const QUuid &cardId)
{
    if (!isOwn(url))
        return {};
    const QString host = url.host().toLower();
    if (host == preferencesHost)
        return {.action = Outcome::Action::openPreferences};
    if (host == historyHost)
        return {.action = Outcome::Action::openHistory};

    const QHash<QString, QString> items = queryItems(url);
    const auto item = [&items](QStringView name) -> std::optional<QString> {
        const auto found = items.constFind(name.toString());
        if (found == items.cend())
            return std::nullopt;
        return *found;
    };

    const std::optional<QString> title = item(u"title");
    if (!title || title->isEmpty())
        return {.logLines = {noTitleLine(url)}};

    QStringList lines;
    if (item(u"replyHandle"))
        lines << replyHandleIgnoredLine.toString();
    if (item(u"priority"))
        lines << priorityIgnoredLine.toString();

    std::optional<QString> message = AutomationCardPolicy::bodyText(item(u"message"), item(u"body"));
    if (message)
        message = Graphemes::prefix(*message, maxMessageLength);
    const std::optional<QString> symbol = item(u"symbol");

    ActivityItem card {
        .id = cardId,
        .title = Graphemes::prefix(*title, maxTitleLength),
        .message = message,
        .symbol = AutomationCardPolicy::sanitizedSymbol(symbol.value_or(defaultSymbol.toString())),
        .duration = duration(item(u"duration")),
        .persistent = isPersistentValue(item(u"persistent")),
        .openURL = AutomationCardPolicy::sanitizedOpenURL(item(u"openURL"), Door::deepLink),
        .holdPolicy = HoldPolicy::lowPriority,
        .emphasized = false,
        .origin = CardOrigin::automation,
        .flashStyle = std::nullopt,
        .emphasisTint = CardFlash::red,
        .sound = std::nullopt,
    };
    return {.action = Outcome::Action::postCard, .card = std::move(card), .logLines = lines};
}

} // namespace brevane::DeepLink
