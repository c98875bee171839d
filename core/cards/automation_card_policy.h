#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace brevane::AutomationCardPolicy {

// Cards that arrive from outside (the local API, agent hooks, brevane:// deep links) pass every field
// through these rules before a card is built, so that such a card cannot pose as one of our own cards,
// flash by unseen, stay for good, claim urgency through the unauthenticated door or carry a harmful
// link. Stateless; callable from any thread.

// Shown when an automation card's own symbol is missing, blank or one of ours.
inline constexpr QStringView automationSymbol = u"terminal.fill";
inline constexpr double defaultDuration = 6.0;
inline constexpr double minimumDuration = 2.0;
inline constexpr double maximumDuration = 300.0;

// The symbols of the application's own cards (compared exactly, case-sensitive).
[[nodiscard]] QSet<QString> reservedSymbols();

enum class Priority {
    normal,
    urgent,
};

inline constexpr std::array<Priority, 2> kAllPriorities = {Priority::normal, Priority::urgent};

// The wire form ("normal", "urgent").
[[nodiscard]] QString rawValue(Priority priority);
// Exactly the two wire forms, case-sensitive and untrimmed; anything else is no priority.
[[nodiscard]] std::optional<Priority> priorityFromRawValue(QStringView raw);

// Which way a card came in. `authenticated`: the local API with its bearer token and the agent hooks;
// `deepLink`: the URL scheme, which any app or web page can open.
enum class Door {
    authenticated,
    deepLink,
};

// Seconds on screen: absent or NaN gives the default; anything else is clamped to 2...300.
[[nodiscard]] double sanitizedDuration(std::optional<double> seconds);

// The trimmed name, or `automationSymbol` when it is absent, blank or reserved.
[[nodiscard]] QString sanitizedSymbol(const std::optional<QString> &name);

// The message when it is not blank, else the body when it is not blank, else none. The chosen field is
// returned as passed in (untrimmed).
[[nodiscard]] std::optional<QString> bodyText(
    const std::optional<QString> &message, const std::optional<QString> &body);

// Urgency may be claimed only through the authenticated door.
[[nodiscard]] Priority sanitizedPriority(const std::optional<QString> &value, Door door);

// Lower-case schemes an open link may have, per door.
[[nodiscard]] QSet<QString> allowedOpenURLSchemes(Door door);

// The trimmed text (as written, scheme case included) when it is a URL this door may carry; web links
// also need a host. Anything else gives none.
[[nodiscard]] std::optional<QString> sanitizedOpenURL(const std::optional<QString> &text, Door door);

// The caption of a card's open button for the link `url`.
[[nodiscard]] QString openButtonLabel(const QString &url);

} // namespace brevane::AutomationCardPolicy
