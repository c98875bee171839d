/*
 * Exercises a centre that passes named posts, with an optional map of values, to the callbacks
 * observing that name. A post from the main thread runs them before it returns, while a post from
 * another thread is queued until the main queue is drained. An observation lasts as long as its
 * token and, if one was given, its context object. The tests cover these two paths, then changes
 * made during delivery, concurrent registration and a centre destroyed before its tokens.
 */
#include "platform/dispatch/main_queue.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/main_queue_pump.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(NotificationCenter, MainThreadPostsDeliverBeforePostReturns)
{
    NotificationCenter center;
    QStringList trace;
    QVariantMap received;
    auto focus =
        center.observe("BrevaneFocusChanged", nullptr, [&](const QVariantMap &) { trace << "focus 1"; });
    auto focusAgain =
        center.observe("BrevaneFocusChanged", nullptr, [&](const QVariantMap &) { trace << "focus 2"; });
    auto filter = center.observe("BrevaneFocusFilterChanged", nullptr, [&](const QVariantMap &info) {
        trace << "filter";
        received = info;
    });

    center.post("BrevaneFocusChanged");
    // Observers of one name run in the order in which they registered.
    EXPECT_EQ(trace, QStringList({"focus 1", "focus 2"}));
    // The map must arrive unchanged, including the spaces around `Work`, and only the observer of
    // this exact name may run.
    center.post("BrevaneFocusFilterChanged", {{"mode", "vipOnly"}, {"label", " Work "}});
    center.post("BrevaneVIPChanged"); // nobody listens
    center.post("BrevaneFocusChanged");
    EXPECT_EQ(trace, QStringList({"focus 1", "focus 2", "filter", "focus 1", "focus 2"}));
    EXPECT_EQ(received, QVariantMap({{"mode", "vipOnly"}, {"label", " Work "}}));
}

TEST(NotificationCenter, TokenAndContextEndTheObservation)
{
    NotificationCenter center;
    int byToken = 0, byMovedToken = 0, byContext = 0, byReset = 0;
    // Wrapped in an optional so that `token.reset()` below destroys the token, which tests its
    // destructor. `resetToken.reset()` calls the token's own method instead.
    std::optional<ObservationToken> token =
        center.observe("N", nullptr, [&](const QVariantMap &) { ++byToken; });
    ObservationToken moved = center.observe("N", nullptr, [&](const QVariantMap &) { ++byMovedToken; });
    ObservationToken target = std::move(moved); // the observation moves with the token
    auto context = std::make_unique<QObject>();
    ObservationToken contextToken =
        center.observe("N", context.get(), [&](const QVariantMap &) { ++byContext; });
    ObservationToken resetToken = center.observe("N", nullptr, [&](const QVariantMap &) { ++byReset; });

    center.post("N");
    token.reset();
    // Destroying the context ends the observation even though `contextToken` is still held.
    context.reset();
    resetToken.reset();
    // Resetting a token that is already empty must do nothing.
    resetToken.reset();
    center.post("N");
    EXPECT_EQ(byToken, 1);
    // Both posts reach this observer, since moving the token did not end the observation; the
    // other three saw only the first post.
    EXPECT_EQ(byMovedToken, 2);
    EXPECT_EQ(byContext, 1);
    EXPECT_EQ(byReset, 1);

    // Move-assigning over a live token ends the observation it held.
    target = ObservationToken();
    center.post("N");
    EXPECT_EQ(byMovedToken, 2);
}

TEST(NotificationCenter, PostsFromAnotherThreadArriveOnTheMainThreadInOrder)
{
    NotificationCenter center;
    QList<int> order;
    // A plain bool and list are enough because the callback should run only on the main thread,
    // and the poster is joined before they are read.
    bool allOnMain = true;
    auto token = center.observe("BrevaneVIPChanged", nullptr, [&](const QVariantMap &info) {
        allOnMain = allOnMain && MainQueue::isMainThread();
        order << info.value("n").toInt();
    });
    std::thread poster([&] {
        for (int n = 0; n < 20; ++n)
            center.post("BrevaneVIPChanged", {{"n", n}});
    });
    // Joined before draining so that all 20 posts are in the queue by then.
    poster.join();
    EXPECT_TRUE(order.isEmpty()); // queued, not delivered on the posting thread
    drainMainQueue();
    ASSERT_EQ(order.size(), 20);
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(order[n], n);
    EXPECT_TRUE(allOnMain);
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersDuringDelivery)
{
    NotificationCenter center;
    QStringList trace;
    // Sized up front because the callbacks reach their tokens by index while the centre is
    // delivering.
    std::vector<ObservationToken> tokens(5);
    auto context = std::make_unique<QObject>();
    ObservationToken late;
    tokens[0] = center.observe("N", nullptr, [&](const QVariantMap &) {
        trace << "0 removes itself";
        tokens[0].reset();
    });
    tokens[1] = center.observe("N", nullptr, [&](const QVariantMap &) {
        trace << "1 removes 2, kills 3's context, registers a late one";
        // Observers 2 and 3 are still waiting for their turn in this delivery, one ended through
        // its token and the other through its context. Neither may be called.
        tokens[2].reset();
        context.reset();
        late = center.observe("N", nullptr, [&](const QVariantMap &) { trace << "late"; });
    });
    tokens[2] = center.observe("N", nullptr, [&](const QVariantMap &) { trace << "2"; });
    tokens[3] = center.observe("N", context.get(), [&](const QVariantMap &) { trace << "3"; });
    tokens[4] = center.observe("N", nullptr, [&](const QVariantMap &) {
        trace << "4 clears everyone";
        // This ends the observation whose callback is running. The next line still reads a
        // captured reference, so the centre has to keep the callback alive until it returns.
        tokens.clear();
        late.reset();
    });

    center.post("N");
    // `late` is missing here, but observer 4 resets it in the same delivery, so this alone does
    // not show that late registrations wait. The next test does.
    EXPECT_EQ(trace,
        QStringList({"0 removes itself", "1 removes 2, kills 3's context, registers a late one",
            "4 clears everyone"}));
    trace.clear();
    center.post("N");
    EXPECT_TRUE(trace.isEmpty());
}

TEST(NotificationCenter, NestedPostsAndLateRegistrations)
{
    NotificationCenter center;
    QStringList trace;
    ObservationToken late;
    auto outer = center.observe("outer", nullptr, [&](const QVariantMap &) {
        trace << "outer";
        // The new observation is registered first, and the assignment then ends the one that
        // `late` held. On the first post there is none to end.
        late = center.observe("outer", nullptr, [&](const QVariantMap &) { trace << "late"; });
        // A nested post is delivered in full before it returns, which puts `inner` between the two
        // lines of `outer`.
        center.post("inner");
        trace << "outer done";
    });
    auto inner = center.observe("inner", nullptr, [&](const QVariantMap &) { trace << "inner"; });
    center.post("outer");
    EXPECT_EQ(trace, QStringList({"outer", "inner", "outer done"})); // "late" joins from the next post
    trace.clear();
    // Now "late" is called; outer replaces it during the delivery, before its
    // turn, so it is not called after all.
    center.post("outer");
    // The old `late` was ended before its turn and its replacement registered after this post
    // began, so the trace matches the first one.
    EXPECT_EQ(trace, QStringList({"outer", "inner", "outer done"}));
}

TEST(NotificationCenter, RegistrationIsThreadSafe)
{
    NotificationCenter center;
    std::atomic<int> calls = 0;
    std::atomic<bool> stop = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            while (!stop) {
                // The token dies at the end of each pass, often before the queued post is
                // delivered, so registering and removing run against the main thread's deliveries.
                ObservationToken token = center.observe("N", nullptr, [&](const QVariantMap &) { ++calls; });
                center.post("N"); // queued to the main thread
            }
        });
    }
    // Lives through the whole loop below, so each of the 2000 posts from the main thread calls it
    // at least once.
    auto steady = center.observe("N", nullptr, [&](const QVariantMap &) { ++calls; });
    for (int i = 0; i < 2000; ++i)
        center.post("N");
    stop = true;
    // Each thread has to be joined before the vector is destroyed, or the program terminates.
    // Joining also ensures that nothing more is queued once the drain starts.
    for (std::thread &thread : threads)
        thread.join();
    drainMainQueue();
    // Only a lower bound, since the number of extra calls from the threads' posts and short-lived
    // observers depends on timing.
    EXPECT_GE(calls, 2000);
}

TEST(NotificationCenter, TokensMayOutliveTheirCentre)
{
    // Declared outside the block so that it is destroyed after the centre.
    ObservationToken token;
    int calls = 0;
    {
        auto center = std::make_unique<NotificationCenter>();
        token = center->observe("N", nullptr, [&](const QVariantMap &) { ++calls; });
        // Joined within the statement, so the post is surely queued while the centre exists, and
        // its delivery comes due only after the centre is gone.
        std::thread([&] { center->post("N"); }).join(); // queued, then the centre goes
    }
    drainMainQueue();
    // The queued delivery must notice that the centre is gone and call nothing, even though the
    // token is still held.
    EXPECT_EQ(calls, 0);
    // Resetting must not reach into the destroyed centre.
    token.reset();
}

TEST(NotificationCenter, DefaultCenterIsOneInstance)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int calls = 0;
    // This centre outlives the test, so the token matters: it ends the observation before the
    // captured `calls` goes out of scope.
    auto token = NotificationCenter::defaultCenter().observe(
        "BrevaneFocusChanged", nullptr, [&](const QVariantMap &info) {
            // A post without values hands the observer an empty map.
            EXPECT_TRUE(info.isEmpty());
            ++calls;
        });
    NotificationCenter::defaultCenter().post("BrevaneFocusChanged");
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace brevane
