#pragma once

#include "core/cards/activity_item.h"
#include "core/cards/triage_mode.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace brevane::DeepLink {

// What a brevane:// URL asks of the application: the Preferences window, the history window, or a card built
// from its query items. Anyone can open such a URL (a script, a web page, another application), so a card
// from it is a low-priority automation card whose every field passes the deep-link clean-up of
// AutomationCardPolicy: it cannot pierce a Focus, carry a reply handle or a harmful link.
//
// The shell handles one URL as: isOwn (else ignore it silently), then its rate limiter (refused: log
// `rateLimitedLine` and stop), then interpret, logging the outcome's lines in order. Pure; callable
// from any thread.

inline constexpr QStringView scheme = u"brevane";
inline constexpr QStringView preferencesHost = u"preferences";
// The card history window: a way in on a desktop that shows no tray icon.
inline constexpr QStringView historyHost = u"history";
// The card's symbol when the URL names none.
inline constexpr QStringView defaultSymbol = u"bell.fill";
// Limits in characters as a person sees them (grapheme clusters).
inline constexpr qsizetype maxTitleLength = 300;
inline constexpr qsizetype maxMessageLength = 4000;

inline constexpr QStringView rateLimitedLine = u"Brevane deep link: rate limited, card dropped";
inline constexpr QStringView replyHandleIgnoredLine =
    u"Brevane deep link: replyHandle ignored (reply requires the token'd HTTP API)";
inline constexpr QStringView priorityIgnoredLine =
    u"Brevane deep link: priority ignored (piercing a Focus requires the token'd HTTP API)";

// What the copy answers the command that handed it a URL it did not show (the command prints it after
// the URL). A held card's names what the triage mode lets through.
inline constexpr QStringView rateLimitedAnswer =
    u"not opened: more than 12 brevane: links in 10 seconds; try again in a moment";
inline constexpr QStringView noTitleAnswer = u"no card: the link has no title";
inline constexpr QStringView notOwnAnswer = u"not a brevane: link";
[[nodiscard]] QString heldAnswer(TriageMode mode);

// "Brevane deep link: no title in <url>, nothing to post". The URL is written fully percent-encoded, so a
// decoded line break in it cannot forge a further log line.
[[nodiscard]] QString noTitleLine(const QUrl &url);

// A URL handed over as text (a command-line argument), read leniently as a browser would hand it on
// (a space becomes %20, a stray "%" becomes %25). None when it is not a URL at all.
[[nodiscard]] std::optional<QUrl> parse(const QString &text);

// True for a well-formed URL of our scheme (any letter case). Anything else is ignored without a log,
// and before the rate limiter counts it.
[[nodiscard]] bool isOwn(const QUrl &url);

// The query items as a dictionary. Names and values are percent-decoded, "+" stays "+" (it is not a
// space outside HTML forms), an item without "=" has no value and is skipped ("name=" has the empty
// value), and a repeated name keeps its last value. Names are case-sensitive.
[[nodiscard]] QHash<QString, QString> queryItems(const QUrl &url);

// Seconds on screen from the "duration" item. The whole value must be a number as the C library reads
// one in the C locale, whatever the process locale is: decimal or hexadecimal, with an exponent, "inf" or
// "nan". Missing, empty, led by white space, followed by anything, or NaN gives 6; else clamped to
// 2...300.
[[nodiscard]] double duration(const std::optional<QString> &value);

struct Outcome
{
    enum class Action {
        openPreferences,
        openHistory,
        postCard,
        nothing,
    };

    Action action = Action::nothing;
    // Set exactly when `action` is postCard.
    std::optional<ActivityItem> card = std::nullopt;
    // For the shell to log, in order.
    QStringList logLines = {};

    bool operator==(const Outcome &) const = default;
};

// What one URL of our scheme asks for, once the rate limiter let it pass. The host alone (any letter
// case) tells Preferences and the history window from a card; a card needs a non-empty "title" item and gets
// `cardId` as its id. A URL that is not our own gives `nothing` with no log lines.
[[nodiscard]] Outcome interpret(const QUrl &url, const QUuid &cardId);

} // namespace brevane::DeepLink
