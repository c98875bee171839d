/*
 * Checks when the AI settings count as usable. The table starts from one complete configuration,
 * changes one setting per row and asks isConfigured, so a false result can be laid to that change.
 */
#include "core/messages/ai_config.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

AIConfig complete()
{
    return AIConfig {
        .enabled = true, .baseURL = "https://api.example.com/v1", .apiKey = "sk-1", .model = "m"};
}

TEST(AIConfigTest, IsConfiguredNeedsEverySettingAndAnAcceptableEndpoint)
{
    struct Row
    {
        const char *name;
        std::function<void(AIConfig &)> change;
        bool configured;
    };
    // Blank is meant in Unicode terms, so a key of two U+00A0 characters counts as none. Padding
    // around the base URL is tolerated. Plain http passes for localhost and ::1 but not for a
    // remote host, where the key would travel unencrypted.
    const Row rows[] = {
        {"complete", [](AIConfig &) {}, true},
        {"switched off", [](AIConfig &c) { c.enabled = false; }, false},
        {"no key", [](AIConfig &c) { c.apiKey.clear(); }, false},
        {"key of spaces and tabs", [](AIConfig &c) { c.apiKey = " \t "; }, false},
        {"key of no-break spaces", [](AIConfig &c) { c.apiKey = QString(2, QChar(0x00A0)); }, false},
        {"model only spaces", [](AIConfig &c) { c.model = "   "; }, false},
        {"no base URL", [](AIConfig &c) { c.baseURL.clear(); }, false},
        {"base URL only spaces", [](AIConfig &c) { c.baseURL = "  "; }, false},
        {"padded base URL", [](AIConfig &c) { c.baseURL = " \thttps://api.example.com "; }, true},
        {"plain http to a remote host", [](AIConfig &c) { c.baseURL = "http://api.example.com/v1"; }, false},
        {"plain http to localhost", [](AIConfig &c) { c.baseURL = "http://localhost:11434/v1"; }, true},
        {"plain http to ::1", [](AIConfig &c) { c.baseURL = "http://[::1]:8080"; }, true},
        {"another scheme", [](AIConfig &c) { c.baseURL = "ftp://api.example.com"; }, false},
        {"no host", [](AIConfig &c) { c.baseURL = "https:///v1"; }, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy per row keeps one row's change from leaking into the next.
        AIConfig config = complete();
        row.change(config);
        EXPECT_EQ(config.isConfigured(), row.configured);
    }
}

} // namespace
} // namespace brevane
