/*
 * Pins each agent's raw name, display name and config path, and checks that a raw name leads back
 * to its source.
 */
#include "core/api/agent_source.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(AgentSource, NamesAndPaths)
{
    const struct
    {
        AgentSource source;
        const char16_t *raw, *display, *config;
    } rows[] = {
        {AgentSource::claudeCode, u"claude-code", u"Claude Code", u"~/.claude/settings.json"},
        {AgentSource::codex, u"codex", u"Codex", u"~/.codex/hooks.json"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(rawValue(r.source), QString::fromUtf16(r.raw));
        EXPECT_EQ(displayName(r.source), QString::fromUtf16(r.display));
        EXPECT_EQ(configPath(r.source), QString::fromUtf16(r.config));
        EXPECT_EQ(agentSourceFromRawValue(QString::fromUtf16(r.raw)), r.source);
    }
    EXPECT_EQ(kAllAgentSources[0], AgentSource::claudeCode);
    EXPECT_EQ(kAllAgentSources[1], AgentSource::codex);
    // Codex is a known source with a full set of names, yet it is not among those offered.
    EXPECT_EQ(offeredAgentSources(), QList<AgentSource> {AgentSource::claudeCode});
}

// Case, surrounding blanks, an underscore for the hyphen and a shortened name each make the lookup
// fail, as does an empty text.
TEST(AgentSource, RawValuesMatchExactly)
{
    for (const char16_t *bad : {u"Codex", u"codex ", u" codex", u"claude_code", u"claude", u""})
        EXPECT_FALSE(agentSourceFromRawValue(QStringView(bad)).has_value())
            << QString::fromUtf16(bad).toStdString();
}

} // namespace
} // namespace brevane
