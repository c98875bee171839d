/*
 * Exercises CardQueue, which holds one current card and a list of cards waiting to come back. show
 * makes a card current and pushes the previous one to the front of waiting if that was sticky, or
 * drops it if not. advance and remove bring the front card back. Cards are recognised by id, so an
 * id appears at most once across current and waiting.
 */
#include "core/cards/activity_item.h"
#include "core/cards/card_queue.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// The smallest identifiable card: an id, and content that may change under it.
struct TestCard
{
    int id = 0;
    QString content = {};

    // Compares the content too, so the tests can tell an updated card from the old one with the
    // same id.
    bool operator==(const TestCard &) const = default;
};

using Queue = CardQueue<TestCard>;

TestCard card(int id, const QString &content = {})
{
    return TestCard {.id = id, .content = content};
}

// Lists the ids from the front, so the first is the next card to come back.
QList<int> waitingIds(const Queue &queue)
{
    QList<int> ids;
    for (const TestCard &c : queue.waiting())
        ids.append(c.id);
    return ids;
}

TEST(CardQueue, StartsEmptyAndAdvanceOnEmptyStaysEmpty)
{
    Queue queue;
    EXPECT_FALSE(queue.current().has_value());
    EXPECT_TRUE(queue.waiting().isEmpty());
    queue.advance();
    EXPECT_EQ(queue, Queue());
}

TEST(CardQueue, StickyCardComesBackStickyAfterAPassingOne)
{
    Queue queue;
    queue.show(card(1), true);
    queue.show(card(2), false);
    EXPECT_EQ(queue.current(), card(2));
    EXPECT_EQ(waitingIds(queue), QList<int> {1});

    queue.advance();
    EXPECT_EQ(queue.current(), card(1));
    EXPECT_TRUE(queue.waiting().isEmpty());

    // It came back sticky: a newer card pushes it aside again.
    queue.show(card(3), false);
    EXPECT_EQ(waitingIds(queue), QList<int> {1});
}

TEST(CardQueue, PassingCardIsReplacedForGood)
{
    Queue queue;
    queue.show(card(1), false);
    queue.show(card(2), false);
    EXPECT_EQ(queue.current(), card(2));
    EXPECT_TRUE(queue.waiting().isEmpty());
    queue.advance();
    EXPECT_FALSE(queue.current().has_value());
}

// Waiting works as a stack: showing 2 pushes 1, showing 3 pushes 2 in front of it, which gives 2,
// 1.
TEST(CardQueue, MostRecentlyPushedComesBackFirst)
{
    Queue queue;
    queue.show(card(1), true);
    queue.show(card(2), true);
    queue.show(card(3), true);
    EXPECT_EQ(queue.current(), card(3));
    EXPECT_EQ(waitingIds(queue), (QList<int> {2, 1}));

    queue.advance();
    EXPECT_EQ(queue.current(), card(2));
    queue.advance();
    EXPECT_EQ(queue.current(), card(1));
    queue.advance();
    EXPECT_EQ(queue, Queue());
}

TEST(CardQueue, SameIdReplacesCurrentWithoutQueueingItBehindItself)
{
    Queue queue;
    queue.show(card(9), true);
    queue.show(card(1), true);
    // The update brings its own stickiness as well as its content. Had the old card 1 been pushed
    // aside as a sticky one, waiting would read 1, 9.
    queue.show(card(1, QStringLiteral("edited")), false);
    EXPECT_EQ(queue.current(), card(1, QStringLiteral("edited")));
    EXPECT_EQ(waitingIds(queue), QList<int> {9});

    // Now not sticky: the next card drops it.
    queue.show(card(2), false);
    EXPECT_EQ(waitingIds(queue), QList<int> {9});
}

TEST(CardQueue, ShowingAWaitingCardTakesItOutOfWaiting)
{
    Queue queue;
    queue.show(card(1), true);
    queue.show(card(2), false);
    queue.show(card(1, QStringLiteral("again")), true);
    EXPECT_EQ(queue.current(), card(1, QStringLiteral("again")));
    EXPECT_TRUE(queue.waiting().isEmpty()); // 2 was passing, so dropped

    // With a sticky current in between, ids stay unique across current and waiting.
    queue.show(card(2), true);
    queue.show(card(3), true);
    // Before this call 3 is current and 2, 1 are waiting. Card 1 leaves the list and the sticky 3
    // goes to the front, which gives 3, 2.
    queue.show(card(1), true);
    EXPECT_EQ(queue.current(), card(1));
    EXPECT_EQ(waitingIds(queue), (QList<int> {3, 2}));
}

// The result tells whether the current card was removed, not whether the id was found: taking out
// a waiting card also returns false.
TEST(CardQueue, Remove)
{
    Queue queue;
    queue.show(card(1), true);
    queue.show(card(2), true);
    queue.show(card(3), false);

    // An id that is nowhere changes nothing, stickiness included.
    Queue before = queue;
    EXPECT_FALSE(queue.remove(42));
    EXPECT_EQ(queue, before);

    // A waiting card: current untouched.
    EXPECT_FALSE(queue.remove(1));
    EXPECT_EQ(queue.current(), card(3));
    EXPECT_EQ(waitingIds(queue), QList<int> {2});

    // The current card: the front of waiting comes back, sticky.
    EXPECT_TRUE(queue.remove(3));
    EXPECT_EQ(queue.current(), card(2));
    EXPECT_TRUE(queue.waiting().isEmpty());
    queue.show(card(4), false);
    EXPECT_EQ(waitingIds(queue), QList<int> {2});

    // Card 4 is current with 2 behind it, so removing 4 brings 2 back and removing 2 then empties
    // the queue.
    EXPECT_TRUE(queue.remove(4));
    EXPECT_TRUE(queue.remove(2));
    EXPECT_EQ(queue, Queue());
    EXPECT_FALSE(queue.remove(2));
}

TEST(CardQueue, ActivityItemsQueueByIdAlone)
{
    CardQueue<ActivityItem> queue;
    // Neither item is given an id here, so the test relies on each having its own. With equal ids,
    // code would replace vip instead of pushing it aside.
    ActivityItem vip {
        .title = QStringLiteral("Ada"), .symbol = QStringLiteral("message.fill"), .persistent = true};
    const ActivityItem code {
        .title = QStringLiteral("Code"), .symbol = QStringLiteral("key.fill"), .duration = 8};
    queue.show(vip, vip.persistent);
    queue.show(code, code.persistent);
    // Stops the test on a wrong size, because first() must not be called on an empty list.
    ASSERT_EQ(queue.waiting().size(), 1);
    EXPECT_EQ(queue.waiting().first(), vip);

    // Same id, new content: found and replaced by id.
    vip.message = QStringLiteral("second text");
    queue.show(vip, true);
    EXPECT_EQ(queue.current(), vip);
    EXPECT_TRUE(queue.waiting().isEmpty());

    EXPECT_FALSE(queue.remove(QUuid::createUuid()));
    EXPECT_TRUE(queue.remove(vip.id));
    EXPECT_FALSE(queue.current().has_value());
}

} // namespace
} // namespace brevane
