/*
 * Builds a card from several key-value maps and checks that only the title and message depend on
 * the map, while the id is the one passed in and the other checked fields stay the same.
 */
#include "core/cards/test_card.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(TestCard, TitleAndMessageFromTextsOnly)
{
    const QUuid id = QUuid::createUuid();
    const struct
    {
        const char *name;
        QVariantMap userInfo;
        QString title;
        std::optional<QString> message;
    } cases[] = {
        {"both", {{u"title"_s, u"Hi"_s}, {u"message"_s, u"From the guide"_s}}, u"Hi"_s, u"From the guide"_s},
        {"none", {}, u"Brevane"_s, std::nullopt},
        {"wrong types", {{u"title"_s, 42}, {u"message"_s, QStringList {u"x"_s}}}, u"Brevane"_s, std::nullopt},
        {"empty title is a title", {{u"title"_s, u""_s}}, u""_s, std::nullopt},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        // A value of another type counts as missing and isn't converted: the number 42 gives the
        // default title, not "42". An empty string is still a string, so it replaces the default.
        const ActivityItem card = testCard(each.userInfo, id);
        EXPECT_EQ(card.id, id);
        EXPECT_EQ(card.title, each.title);
        EXPECT_EQ(card.message, each.message);
        EXPECT_EQ(card.symbol, u"message.fill"_s);
        EXPECT_EQ(card.duration, 8);
        EXPECT_FALSE(card.persistent);
        EXPECT_EQ(card.holdPolicy, HoldPolicy::never);
        EXPECT_EQ(card.sound, std::nullopt);
    }
}

} // namespace
} // namespace brevane
