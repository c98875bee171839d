#pragma once

#include "core/api/agent_source.h"
#include "core/api/local_api_port.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace brevane::AgentHookSetup {

// What the user pastes into a coding agent's settings so that its hooks report to the local API: the
// shell command each hook runs, the hooks block around it, and the sample event with which the
// application tests the whole path. Pure text; the token is never part of it (the command reads it
// from the Secret Service each time it runs), so a new token needs no new setup.

// The local API's port, written into the command.
inline constexpr int port = kLocalAPIPort;

// The notification types for which Claude Code's notification hook runs.
inline constexpr QStringView claudeNeedsYouMatcher =
    u"permission_prompt|elicitation_dialog|elicitation_url_dialog";

// The command a hook of `source` runs through /bin/sh: it posts its standard input (the hook event)
// to "/agent/<raw value>" on 127.0.0.1 with the bearer token that `secret-tool` finds for the service
// "com.brevane.app" and the account "local-api-token", and the "X-Brevane-Host" header from
// $WINDOWID (the X11 window of the terminal the agent runs in, empty outside one), by which the shell
// keeps the card off screen while that terminal is the application in front. The token travels only through
// pipes, never through an argument or the environment of any process, where every local user could read it.
// Silent; ends 2 s after it starts at the latest, the token lookup included; exits 0 whatever happens
// (no token, a locked or stuck keyring, no secret-tool, no server), so the agent never sees it fail.
[[nodiscard]] QString command(AgentSource source);

// The hooks block for the agent's settings file: 14 lines, no final line break. Claude Code gets a
// stop hook and a notification hook limited to `claudeNeedsYouMatcher`; Codex a stop hook and a
// permission-request hook. Every hook runs asynchronously.
[[nodiscard]] QString snippet(AgentSource source);

// A compact JSON stop event of the test session (`AgentEvent::testSessionID`), working folder
// "/Brevane test", which the parser turns into a finished event with a fixed detail.
[[nodiscard]] QByteArray sampleEvent(AgentSource source);

// `text` as a JSON string literal, quotes included; "/" is left unescaped. Two double quotes (the
// empty string) when it cannot be written.
[[nodiscard]] QString jsonQuoted(const QString &text);

} // namespace brevane::AgentHookSetup
