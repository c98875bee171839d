#include "core/cards/ai_endpoint.h"

#include <QString>

#include <optional>

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(AIEndpoint, LoopbackHosts)
{
    EXPECT_FALSE(AIEndpoint::isLoopbackHost(std::nullopt));
    for (const char *host : {"localhost", "LocalHost", "127.0.0.1", "::1", "[::1]"})
        EXPECT_TRUE(AIEndpoint::isLoopbackHost(QString::fromUtf8(host))) << host;
    for (const char *host : {"", "localhost.", "localhost.evil.net", "127.0.0.2", "0.0.0.0",
             "::ffff:127.0.0.1", " localhost", "mac.local"})
        EXPECT_FALSE(AIEndpoint::isLoopbackHost(QString::fromUtf8(host))) << host;
}

TEST(AIEndpoint, AcceptableBaseURLs)
{
    struct Row
    {
        const char *baseURL;
        bool acceptable;
    };
    const Row rows[] = {
        {"https://api.example.com/v1", true},
        {"https://203.0.113.9:8443", true},
        {"HTTPS://API.EXAMPLE.COM", true},
        {"http://localhost:11434/v1", true},
        {"http://LOCALHOST:11434", true},
        {"http://127.0.0.1:8080/v1", true},
        {"http://[::1]:8080/v1", true},
        {" \thttp://localhost:11434/v1 \t", true},
        {"  https://api.example.com/v1  ", true},
        // Plain http anywhere else would carry the key and messages unencrypted.
        {"http://api.example.com/v1", false},
        {"http://192.168.1.20:11434", false},
        {"http://localhost.evil.net", false},
        {"http://localhost@evil.net", false},
        {"http://evil.net#@localhost", false},
        // Only the loopback names as written: spellings the URL parser rewrites into one do not count.
        {"http://127.1:8080/v1", false},
        {"http://127.0.1", false},
        {"http://2130706433/v1", false},
        {"http://0x7f.0.0.1", false},
        {"http://0177.0.0.1", false},
        {"http://0x7f000001", false},
        {"http://[0:0:0:0:0:0:0:1]:8080", false},
        {"http://[::0001]", false},
        {"http://ｌｏｃａｌｈｏｓｔ:11434", false},
        {"http://user:pass@localhost:11434/v1", true},
        {"http://127.0.0.1?q=1", true},
        {"http://[::1]", true},
        // Encrypted endpoints keep their host as the parser reads it.
        {"https://127.1", true},
        {"http://localhost\\@evil.net", false},
        {"https://api.example.com\\@evil.net", false},
        {"ftp://api.example.com", false},
        {"api.example.com", false},
        {"localhost:11434", false},
        {"https://", false},
        {"https:///v1", false},
        {"http:localhost", false},
        {"", false},
        {"   ", false},
        {"\nhttps://api.example.com", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.baseURL);
        EXPECT_EQ(AIEndpoint::isAcceptable(QString::fromUtf8(row.baseURL)), row.acceptable);
    }
}

} // namespace
} // namespace brevane
