/*
 * Tests the parts of a chat completion request before anything is sent: the address built from the
 * user's base URL, the JSON body, the authorization value and the comparison of two origins. The
 * functions are called directly with text and URLs. The body test also ties the system message to
 * systemPrompt, whose own text is pinned separately.
 */
#include "core/messages/ai_reply_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(AIReplyRequestTest, EndpointURLHasOneSlashBeforeTheChatPath)
{
    struct Row
    {
        QString baseURL;
        std::optional<QString> url;
    };
    // Outer spaces, tabs and any run of trailing slashes are removed before the path is appended,
    // so /v1, /v1/ and /v1/// give the same address. A backslash in the authority or a space
    // inside the path gives nullopt instead of a corrected URL.
    const Row rows[] = {
        {"https://api.example.com/v1", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com/v1/", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com/v1///", "https://api.example.com/v1/chat/completions"},
        {" \thttps://api.example.com/v1/ \t", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com", "https://api.example.com/chat/completions"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/chat/completions"},
        {"", std::nullopt},
        {"https://a.example\\@b.example/v1", std::nullopt},
        {"https://api.example.com/v 1", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.baseURL.toStdString());
        const std::optional<QUrl> url = AIReplyRequest::endpointURL(row.baseURL);
        // This must be an ASSERT: with a mismatch the test has to stop before the expected value
        // is dereferenced below.
        ASSERT_EQ(url.has_value(), row.url.has_value());
        if (url) {
            EXPECT_EQ(url->toString(), *row.url);
        }
    }
}

TEST(AIReplyRequestTest, EndpointURLNeverLeavesTheOriginTheRulesJudged)
{
    // Appending the path to a base whose authority ends in a user-info "@" would,
    // in a lenient parse, move the host; the strict parse refuses such text
    // outright, and whatever parses keeps its host.
    for (const QString base :
        {"https://api.example.com#frag", "https://api.example.com?x=1", "https://u@api.example.com"}) {
        SCOPED_TRACE(base.toStdString());
        const std::optional<QUrl> url = AIReplyRequest::endpointURL(base);
        // A fragment, a query or a user name in the base does not make the result empty, so the
        // host and scheme can be compared with those of the base.
        ASSERT_TRUE(url);
        EXPECT_EQ(url->host(), "api.example.com");
        EXPECT_EQ(url->scheme(), "https");
    }
}

TEST(AIReplyRequestTest, BodyCarriesModelLimitsAndBothMessagesInOrder)
{
    const QByteArray body = AIReplyRequest::body(" gpt-x ", "Ana", "lunch at 1?");
    // The raw bytes are checked because parsing throws away the layout.
    EXPECT_FALSE(body.contains('\n')) << "compact serialisation";
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    // QJsonObject returns its keys sorted, so this list is alphabetical. It also fails when a
    // field is added, which keeps extra data from slipping into the request.
    EXPECT_EQ(object.keys(), (QStringList {"max_tokens", "messages", "model", "temperature"}));
    EXPECT_EQ(object.value("model").toString(), " gpt-x ") << "the model is sent as typed";
    // Searched in the raw text to prove that the limit is written as an integer; a parsed number
    // would look the same if it had been written as 320.0.
    EXPECT_TRUE(body.contains("\"max_tokens\":320"));
    EXPECT_EQ(object.value("temperature").toDouble(), 0.7);
    const QJsonArray messages = object.value("messages").toArray();
    // The two index accesses below need both messages to exist.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject(),
        (QJsonObject {{"role", "system"}, {"content", AIReplyRequest::systemPrompt()}}));
    EXPECT_EQ(messages[1].toObject(),
        (QJsonObject {{"role", "user"},
            {"content", "Incoming message from Ana:\nlunch at 1?\n\nWrite 3 replies I could send."}}));
}

TEST(AIReplyRequestTest, SystemPromptIsTheFixedOneLineText)
{
    const QString prompt = AIReplyRequest::systemPrompt();
    // The length together with the fixed start and end catches an edit in the middle of the prompt
    // without repeating all of it here.
    EXPECT_EQ(prompt.size(), 396);
    EXPECT_FALSE(prompt.contains('\n'));
    EXPECT_TRUE(
        prompt.startsWith("You write brief, natural text-message replies in the user's own casual voice."));
    EXPECT_TRUE(prompt.endsWith("Keep each under 140 characters and sound like a real person."));
}

TEST(AIReplyRequestTest, AuthorizationIsBearerWithTheTrimmedKey)
{
    EXPECT_EQ(AIReplyRequest::authorization(" \tsk-abc\t "), "Bearer sk-abc");
    // The key is encoded as UTF-8, so U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(AIReplyRequest::authorization(QString("sk-") + QChar(0x00E9)), "Bearer sk-\xC3\xA9");
}

TEST(AIReplyRequestTest, SameOriginComparesSchemeHostAndEffectivePort)
{
    struct Row
    {
        const char *a;
        const char *b;
        bool same;
    };
    // A missing port stands for the scheme's default, so https without a port equals :443 and http
    // equals :80. Paths play no part and host case is ignored. Two identical relative URLs still
    // compare as different, since they have no origin to share.
    const Row rows[] = {
        {"https://API.example.com/v1", "https://api.example.com/other", true},
        {"https://api.example.com", "https://api.example.com:443/x", true},
        {"http://127.0.0.1/x", "http://127.0.0.1:80/y", true},
        {"http://127.0.0.1:8080/x", "http://127.0.0.1:8081/x", false},
        {"http://api.example.com/x", "https://api.example.com/x", false},
        {"https://api.example.com/x", "https://evil.example.com/x", false},
        {"/relative", "/relative", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        EXPECT_EQ(AIReplyRequest::isSameOrigin(QUrl(row.a), QUrl(row.b)), row.same);
    }
}

} // namespace
} // namespace brevane
