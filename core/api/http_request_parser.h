#pragma once

#include "core/api/agent_source.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace brevane::HTTPRequestParser {

// Reads what the local HTTP server needs from a request head: the declared body length, the path,
// one header's value and the route the path selects. The head is the request line and the header
// lines separated by CR LF, without the blank line that ends it, decoded from UTF-8 (invalid
// sequences replaced). The bytes come from any local process, so nothing here trusts them: every
// malformed head yields 0 or none, and the work is linear in the head's length. Stateless; callable
// from any thread.

// The route a path selects.
struct AgentRoute
{
    enum class Kind {
        // The path names a known agent ("/agent/claude-code", "/agent/codex").
        agent,
        // Not an agent path: the server takes the request as a card post.
        none,
        // An agent path naming no known agent ("/agent", "/agent/…").
        unknown,
    };

    Kind kind = Kind::none;
    // Set exactly when `kind` is `agent`, so that equal routes compare equal member by member.
    std::optional<AgentSource> source = std::nullopt;

    bool operator==(const AgentRoute &) const = default;

    [[nodiscard]] static AgentRoute agent(AgentSource source) { return {Kind::agent, source}; }
    [[nodiscard]] static AgentRoute none() { return {Kind::none, std::nullopt}; }
    [[nodiscard]] static AgentRoute unknown() { return {Kind::unknown, std::nullopt}; }
};

// The first "Content-Length" line (the request line included) decides, even when its value is
// invalid: a decimal integer with an optional sign that fits 64 bits. Its value when that is 1 or
// more; 0 otherwise, and 0 without such a line. Never negative.
[[nodiscard]] qint64 contentLength(QStringView head);

// The request target of the first line up to its first "?", when the line has at least two
// blank-separated words and the target begins with "/". Not decoded; an absolute target is none.
[[nodiscard]] std::optional<QString> path(QStringView head);

// The trimmed value of the first header line (after the request line) whose name is `name` in any
// letter case. That line decides: an all-blank value is none and the search stops there.
[[nodiscard]] std::optional<QString> value(QStringView name, QStringView head);

// "/agent/" followed exactly by an agent's raw value is that agent; "/agent" and any other
// "/agent/…" are unknown; everything else, no path included, is none.
[[nodiscard]] AgentRoute agentRoute(const std::optional<QString> &path);

} // namespace brevane::HTTPRequestParser
