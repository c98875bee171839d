#include "core/prefs/ai_endpoint_status.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Kind = AIEndpointStatus::Kind;

// The host as the AI store finds it, for the cases below.
std::optional<QString> hostOf(const QString &baseURL)
{
    const QString host = QUrl(baseURL.trimmed(), QUrl::StrictMode).host();
    return host.isEmpty() ? std::nullopt : std::optional<QString>(host);
}

TEST(AIEndpointStatus, LineForWhatIsTyped)
{
    const QString refused =
        u"Use an https:// address. Plain http is allowed only to this computer (localhost or "
        "127.0.0.1); anywhere else the key and your messages would cross the network "
        "unencrypted, so Brevane won't send them."_s;
    const struct
    {
        QString baseURL;
        bool rejected;
        std::optional<AIEndpointStatus> line;
    } cases[] = {
        {u"http://localhost:11434/v1"_s, false,
            AIEndpointStatus {Kind::granted,
                u"On-device: replies are generated at localhost. No message text leaves this computer."_s}},
        {u"http://127.0.0.1:8080/v1"_s, false,
            AIEndpointStatus {Kind::granted,
                u"On-device: replies are generated at 127.0.0.1. No message text leaves this computer."_s}},
        {u"http://LOCALHOST/v1"_s, false,
            AIEndpointStatus {Kind::granted,
                u"On-device: replies are generated at localhost. No message text leaves this computer."_s}},
        {u"https://api.openai.com/v1"_s, false,
            AIEndpointStatus {Kind::missing,
                u"Cloud: when enabled, each incoming message and its sender are sent to api.openai.com to "
                "write replies, so that text leaves your computer."_s}},
        // The store's verdict comes first: no cloud or on-device line for a refused address.
        {u"http://models.example.net/v1"_s, true, AIEndpointStatus {Kind::missing, refused}},
        {u"localhost:11434"_s, true, AIEndpointStatus {Kind::missing, refused}},
        {u"   "_s, false, std::nullopt},
        {u""_s, false, std::nullopt},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.baseURL.toStdString());
        EXPECT_EQ(AIEndpointStatus::of(each.baseURL, each.rejected, hostOf(each.baseURL)), each.line);
    }
}

} // namespace
} // namespace brevane
