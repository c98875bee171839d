#include "core/api/agent_hook_setup.h"

#include "core/api/agent_event.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace brevane::AgentHookSetup {

namespace {

// The token goes from secret-tool through a pipe to `read` and `printf` (shell builtins, so no new
// process sees it as an argument) and through a second pipe to curl, which reads it as a header file
// from descriptor 3. Curl's standard input stays the hook's own (saved as descriptor 4 around the
// pipeline), so the event body is read with "@-" whatever kind of descriptor the agent passes.
// Without a token the header is the bare scheme, which the server refuses as "no token".
//
// Curl's own limit starts only once it has its header, i.e. after the lookup, and a locked keyring
// can keep secret-tool waiting for a prompt for minutes. So the whole pipeline runs under `timeout`,
// which ends its process group (secret-tool and curl with it) after 2 s. The pipeline is the one
// single-quoted argument of `sh -c`; it holds no single quote.
constexpr QStringView kHead =
    u"timeout 2 /bin/sh -c '{ secret-tool lookup service com.brevane.app account local-api-token "
    u"</dev/null 4<&- "
    u"| { IFS= read -r t; printf \"Authorization: Bearer %s\\n\" \"$t\"; } 4<&- "
    u"| curl --noproxy \"*\" -s -m 2 -H \"Content-Type: application/json\" -H @/dev/fd/3 "
    u"-H \"X-Brevane-Host: $WINDOWID\"";

constexpr QStringView kTail = u" 3<&0 <&4 4<&-; } >/dev/null 2>&1 4<&0' >/dev/null 2>&1; exit 0";

QString indented(int blanks, const QString &text)
{
    return QString(blanks, u' ') + text;
}

} // namespace

QString command(AgentSource source)
{
    return kHead.toString() + QStringLiteral(" --data-binary @- http://127.0.0.1:") + QString::number(port)
        + QStringLiteral("/agent/") + rawValue(source) + kTail.toString();
}

QString jsonQuoted(const QString &text)
{
    // Qt writes "/" as it is and escapes only double quotes, backslashes and control characters.
    const QByteArray array = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    if (array.size() < 4 || !array.startsWith("[\"") || !array.endsWith("\"]"))
        return QStringLiteral("\"\"");
    return QString::fromUtf8(array.sliced(1, array.size() - 2));
}

QString snippet(AgentSource source)
{
    const QString hook = QStringLiteral("{ \"type\": \"command\", \"command\": ")
        + jsonQuoted(command(source)) + QStringLiteral(", \"async\": true }");
    const bool claude = source == AgentSource::claudeCode;
    const QStringList lines = {
        indented(0, QStringLiteral("{")),
        indented(2, QStringLiteral("\"hooks\": {")),
        indented(4, QStringLiteral("\"Stop\": [")),
        indented(6, QStringLiteral("{ \"hooks\": [")),
        indented(8, hook),
        indented(6, QStringLiteral("] }")),
        indented(4, QStringLiteral("],")),
        indented(
            4, claude ? QStringLiteral("\"Notification\": [") : QStringLiteral("\"PermissionRequest\": [")),
        indented(6,
            claude ? QStringLiteral("{ \"matcher\": ") + jsonQuoted(claudeNeedsYouMatcher.toString())
                    + QStringLiteral(", \"hooks\": [")
                   : QStringLiteral("{ \"hooks\": [")),
        indented(8, hook),
        indented(6, QStringLiteral("] }")),
        indented(4, QStringLiteral("]")),
        indented(2, QStringLiteral("}")),
        indented(0, QStringLiteral("}")),
    };
    return lines.join(u'\n');
}

QByteArray sampleEvent(AgentSource source)
{
    const QJsonObject event {
        {QStringLiteral("hook_event_name"), QStringLiteral("Stop")},
        {QStringLiteral("session_id"), AgentEvent::testSessionID.toString()},
        {QStringLiteral("cwd"), QStringLiteral("/Brevane test")},
        {QStringLiteral("stop_hook_active"), false},
        {QStringLiteral("last_assistant_message"),
            QStringLiteral("This is how a finished session looks. Real ones show ") + displayName(source)
                + QStringLiteral("'s last reply here.")},
    };
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

} // namespace brevane::AgentHookSetup
