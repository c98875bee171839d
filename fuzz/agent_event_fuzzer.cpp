// Feeds arbitrary hook bodies through the agent event parser (and the card built from its event), and
// arbitrary replies through the summary, checking what each answer promises. The first input byte
// chooses the mode: a raw body; a reply to summarise with the limit in the second byte; or the rest
// of the input placed in each text field of a well-formed event, so the fuzzer reaches the detail and
// project rules without having to find valid JSON first.

#include "core/api/agent_card.h"
#include "core/api/agent_event.h"
#include "core/api/agent_event_parser.h"
#include "core/base/graphemes.h"
#include "fuzz/fuzz_check.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <cstdint>

using namespace brevane;

namespace {

const QString kHome = QStringLiteral("/home/fuzz");

bool hasLineBreak(const QString &text)
{
    for (QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029' || c == u'\u0085' || c == u'\v'
            || c == u'\f')
            return true;
    }
    return false;
}

void checkSummary(const std::optional<QString> &line, qsizetype limit)
{
    if (!line)
        return;
    FUZZ_CHECK(!line->isEmpty());
    FUZZ_CHECK(!hasLineBreak(*line));
    FUZZ_CHECK(!line->contains(u'\t'));
    FUZZ_CHECK(!line->contains(u'`'));
    FUZZ_CHECK(!line->contains(QStringLiteral("  ")));
    FUZZ_CHECK(Graphemes::count(*line) <= std::max<qsizetype>(limit, 0) + 1);
}

void checkEvent(AgentSource source, const std::optional<AgentEvent> &event)
{
    if (!event)
        return;
    FUZZ_CHECK(event->source == source);
    checkSummary(event->detail, 180);
    if (event->project) {
        FUZZ_CHECK(!event->project->isEmpty());
        FUZZ_CHECK(!event->project->contains(u'/'));
    }
    const ActivityItem card = agentCard(*event, QUuid());
    FUZZ_CHECK(Graphemes::count(card.title) <= 300);
    FUZZ_CHECK(!card.message || Graphemes::count(*card.message) <= 4000);
    FUZZ_CHECK(card.symbol == event->symbol());
    FUZZ_CHECK(card.holdPolicy == HoldPolicy::urgentAutomation);
}

void parseBoth(const QByteArray &body)
{
    for (AgentSource source : kAllAgentSources)
        checkEvent(source, AgentEventParser::parse(source, body, kHome));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 3;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    switch (mode) {
    case 0:
        parseBoth(rest);
        break;
    case 1: {
        if (rest.isEmpty())
            return 0;
        const qsizetype limit = static_cast<unsigned char>(rest[0]);
        checkSummary(AgentEventParser::summary(QString::fromUtf8(rest.sliced(1)), limit), limit);
        break;
    }
    case 2: {
        const QString text = QString::fromUtf8(rest);
        const QJsonObject shapes[] = {
            {{"hook_event_name", "Stop"}, {"cwd", text}, {"last_assistant_message", text},
                {"session_id", text}},
            {{"hook_event_name", "Notification"}, {"message", text}},
            {{"hook_event_name", "Notification"}, {"notification_type", text}, {"title", text}},
            {{"hook_event_name", "PermissionRequest"}, {"tool_input", QJsonObject {{"command", text}}}},
            {{"hook_event_name", "PermissionRequest"}, {"tool_name", text}},
            {{"hook_event_name", text}},
        };
        for (const QJsonObject &shape : shapes)
            parseBoth(QJsonDocument(shape).toJson(QJsonDocument::Compact));
        break;
    }
    }
    return 0;
}
