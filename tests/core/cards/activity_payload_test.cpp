#include "core/cards/activity_payload.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(ActivityPayload, DecodesEveryField)
{
    const auto payload = ActivityPayload::decode(R"({
        "title": "Build", "message": "done", "body": "long text", "symbol": "hammer",
        "duration": 4.5, "persistent": true, "replyHandle": "+15550100",
        "openURL": "https://example.org/run/1", "priority": "urgent"
    })");
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(*payload,
        (ActivityPayload {.title = QStringLiteral("Build"),
            .message = QStringLiteral("done"),
            .body = QStringLiteral("long text"),
            .symbol = QStringLiteral("hammer"),
            .duration = 4.5,
            .persistent = true,
            .replyHandle = QStringLiteral("+15550100"),
            .openURL = QStringLiteral("https://example.org/run/1"),
            .priority = QStringLiteral("urgent")}));
}

TEST(ActivityPayload, AcceptedBodies)
{
    struct Row
    {
        const char *name;
        QByteArray json;
        ActivityPayload expected;
    };
    const Row rows[] = {
        {"title only", R"({"title":"Hi"})", {.title = QStringLiteral("Hi")}},
        {"integer duration", R"({"title":"Hi","duration":10})",
            {.title = QStringLiteral("Hi"), .duration = 10.0}},
        {"null is absent",
            R"({"title":"Hi","duration":null,"persistent":null,"message":null,"body":null,"symbol":null,)"
            R"("replyHandle":null,"openURL":null,"priority":null})",
            {.title = QStringLiteral("Hi")}},
        {"unknown keys ignored", R"({"title":"Hi","colour":[1,2],"extra":{"a":1},"persistent":false})",
            {.title = QStringLiteral("Hi"), .persistent = false}},
        {"empty strings kept", R"({"title":"","message":""})", {.title = QString(), .message = QString()}},
        {"negative and huge numbers are still numbers", R"({"title":"Hi","duration":-1e300})",
            {.title = QStringLiteral("Hi"), .duration = -1e300}},
        {"duplicate key: the last wins", R"({"title":"a","title":"b"})", {.title = QStringLiteral("b")}},
        {"escapes and non-BMP text", R"({"title":"\"\u00e9\ud83d\ude00\"","message":"a\nb"})",
            {.title = QStringLiteral("\"é😀\""), .message = QStringLiteral("a\nb")}},
        {"white space around the object", " \n{\"title\":\"Hi\"}\n ", {.title = QStringLiteral("Hi")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto payload = ActivityPayload::decode(row.json);
        ASSERT_TRUE(payload.has_value());
        EXPECT_EQ(*payload, row.expected);
    }
}

TEST(ActivityPayload, RejectedBodies)
{
    const std::pair<const char *, QByteArray> rows[] = {
        {"no title", R"({"message":"hi"})"},
        {"null title", R"({"title":null})"},
        {"numeric title", R"({"title":5})"},
        {"persistent as a string", R"({"title":"Hi","persistent":"true"})"},
        {"persistent as 1", R"({"title":"Hi","persistent":1})"},
        {"persistent as 0", R"({"title":"Hi","persistent":0})"},
        {"duration as a string", R"({"title":"Hi","duration":"10"})"},
        {"duration as a bool", R"({"title":"Hi","duration":true})"},
        {"duration overflowing a double", R"({"title":"Hi","duration":1e400})"},
        {"message as a number", R"({"title":"Hi","message":3})"},
        {"body as an object", R"({"title":"Hi","body":{}})"},
        {"symbol as an array", R"({"title":"Hi","symbol":["a"]})"},
        {"replyHandle as a number", R"({"title":"Hi","replyHandle":15550100})"},
        {"openURL as a bool", R"({"title":"Hi","openURL":false})"},
        {"priority as a number", R"({"title":"Hi","priority":1})"},
        {"lone surrogate in the title", R"({"title":"a\ud800b"})"},
        {"lone low surrogate in a text", R"({"title":"Hi","message":"\udc00"})"},
        {"top-level array", R"([{"title":"Hi"}])"},
        {"top-level string", R"("Hi")"},
        {"empty body", ""},
        {"not JSON", "title=Hi"},
        {"trailing garbage", R"({"title":"Hi"} {})"},
        {"truncated", R"({"title":"Hi")"},
        {"invalid UTF-8", "{\"title\":\"\xff\"}"},
    };
    for (const auto &[name, json] : rows) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ActivityPayload::decode(json).has_value());
    }
}

} // namespace
} // namespace brevane
