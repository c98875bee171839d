/*
 * Checks how the activity model decides between showing, queueing and holding a card, and what it
 * announces on the way. A posted card is either held, which leaves a count behind, or becomes
 * current; a sticky card it displaces waits and returns later, a passing one is dropped. Automatic
 * dismissals run on the manual scheduler, while user dismissals and calls from other threads go
 * through the main queue, so those tests drain it before looking. Most expectations compare the
 * fixture's journal, where the order of entries matters as much as their content.
 */
#include "app/cards/activity_model.h"
#include "core/cards/card_queue.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

// Readable failures: texts as texts, not as arrays of UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace brevane {
namespace {

// A card that leaves by itself after the given seconds. With the default policy it is shown in
// every triage mode, so tests about timing need not set one.
ActivityItem passing(const QString &title, double seconds, HoldPolicy policy = HoldPolicy::never)
{
    return ActivityItem {.title = title, .duration = seconds, .holdPolicy = policy};
}

// A card that stays until dismissed. The duration of 5 is there although persistent overrides it,
// so a model that timed sticky cards would be caught. Tests that queue several rely on each one
// having its own id.
ActivityItem sticky(const QString &title)
{
    return ActivityItem {.title = title, .duration = 5, .persistent = true};
}

// A model on a manual clock whose hooks and signals write into one journal,
// so tests see what happened and in which order.
class ActivityModelTest : public ::testing::Test
{
protected:
    void SetUp() override { attach(*model); }

    // Takes the model as a parameter because one test wires a second model to the same journal.
    void attach(ActivityModel &m)
    {
        // Reads the fixture's mode at each query, so a test changes the mode by assignment and the
        // next post sees it.
        m.triageMode = [this] {
            ++modeQueries;
            return mode;
        };
        // The token has to be kept, since an observer is removed once its token is reset.
        observers.push_back(m.recorded.add([this](const ActivityItem &card, bool held) {
            journal << QStringLiteral("record %1 %2").arg(card.title, held ? "held" : "shown");
        }));
        observers.push_back(
            m.presented.add([this](const ActivityItem &card) { journal << "present " + card.title; }));
        observers.push_back(m.userDismissedLast.add([this] { journal << QStringLiteral("userDismiss"); }));
        // The handlers read the model while the signal is being sent, so an entry shows the state
        // a real listener would find at that moment.
        QObject::connect(&m, &ActivityModel::currentChanged, [this, &m] {
            journal << QStringLiteral("current=%1 %2")
                           .arg(m.current() ? m.current()->title : "none",
                               m.lastChangeWasArrival() ? "arrival" : "departure");
        });
        QObject::connect(&m, &ActivityModel::queuedCountChanged,
            [this, &m] { journal << QStringLiteral("queued=%1").arg(m.queuedCount()); });
        QObject::connect(&m, &ActivityModel::heldCountChanged,
            [this, &m] { journal << QStringLiteral("held=%1").arg(m.heldCount()); });
        QObject::connect(&m, &ActivityModel::heldVIPCountChanged,
            [this, &m] { journal << QStringLiteral("heldVIP=%1").arg(m.heldVIPCount()); });
        QObject::connect(&m, &ActivityModel::latestHeldVIPChanged, [this, &m] {
            journal << QStringLiteral("latestHeldVIP=%1")
                           .arg(m.latestHeldVIP() ? m.latestHeldVIP()->name : "none");
        });
    }

    [[nodiscard]] QString currentTitle() const { return model->current() ? model->current()->title : "none"; }

    // The journal since the last call.
    QStringList take() { return std::exchange(journal, {}); }

    // Declared before the model, which holds on to it for its timers and so must be destroyed
    // first.
    ManualScheduler scheduler;
    // Held by pointer so that a test can destroy the model while work for it is still pending.
    std::unique_ptr<ActivityModel> model = std::make_unique<ActivityModel>(scheduler);
    TriageMode mode = TriageMode::everything;
    int modeQueries = 0;
    QStringList journal;
    std::vector<ObserverToken> observers;
};

TEST_F(ActivityModelTest, StartsEmpty)
{
    EXPECT_FALSE(model->hasCurrent());
    EXPECT_EQ(model->heldCount(), 0);
    EXPECT_EQ(model->heldVIPCount(), 0);
    EXPECT_EQ(model->latestHeldVIP(), std::nullopt);
    EXPECT_EQ(model->queuedCount(), 0);
    // A separate model without the fixture's hook, to check the default mode.
    EXPECT_EQ(ActivityModel(scheduler).triageMode(), TriageMode::everything);
}

// A link nothing on the desktop opens is kept as the card's unopenable link, never offered as a button;
// one it opens stays the card's link, and without the hook every link counts as openable.
TEST_F(ActivityModelTest, ALinkTheDesktopCannotOpenIsPostedAsUnopenable)
{
    QStringList asked;
    model->canOpenURL = [&asked](const QUrl &url) {
        asked << url.toString();
        return url.scheme() != u"shortcuts";
    };
    const struct
    {
        const char *link;
        bool opens;
    } cases[] = {{"shortcuts://run-shortcut?name=Backup", false}, {"https://status.example.com/x", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        model->post(ActivityItem {.title = QStringLiteral("Backup"), .openURL = QString::fromLatin1(c.link)});
        ASSERT_TRUE(model->current().has_value());
        const CardPresentation card = model->currentCard();
        EXPECT_EQ(card.hasOpenButton(), c.opens);
        // The row keeps its name whether or not the link opens; just the content changes, from the
        // open button to the explaining text.
        EXPECT_EQ(card.bottomRowName(false), QStringLiteral("openAndMail"));
        EXPECT_EQ(card.unopenableText().isEmpty(), c.opens) << card.unopenableText().toStdString();
    }
    EXPECT_EQ(model->currentCard().unopenableText(), QString());
    model->post(ActivityItem {.title = QStringLiteral("Backup"), .openURL = QStringLiteral("shortcuts://x")});
    // The card keeps the link exactly as posted, while the text shown to the user names its scheme
    // alone.
    EXPECT_EQ(model->current()->unopenableURL, QStringLiteral("shortcuts://x"));
    EXPECT_EQ(model->currentCard().unopenableText(),
        QStringLiteral("No app here opens shortcuts: links, so this can't be opened here."));
    // Two cases and this post make three. Reading the presentation several times in between must
    // not ask the desktop again.
    EXPECT_EQ(asked.size(), 3) << "asked once per posted card";

    // An empty hook must be tolerated and count as a yes, so the very link refused above now gets
    // its button.
    model->canOpenURL = nullptr;
    model->post(ActivityItem {.title = QStringLiteral("Backup"), .openURL = QStringLiteral("shortcuts://x")});
    EXPECT_TRUE(model->currentCard().hasOpenButton());
}

TEST_F(ActivityModelTest, EveryCurrentChangeReachesEveryObserverWithItsCard)
{
    QStringList seen;
    // Builds an observer that tags what it hears with its name. The name is captured by value
    // because the returned lambda outlives this call.
    const auto observer = [&seen](const char *name) {
        return [&seen, name](const std::optional<ActivityItem> &card) {
            seen << QStringLiteral("%1 %2").arg(QLatin1String(name), card ? card->title : "none");
        };
    };
    ObserverToken first = model->currentCardChanged.add(observer("first"));
    ObserverToken second = model->currentCardChanged.add(observer("second"));
    ActivityItem one = sticky("One");
    one.id = QUuid::createUuid();
    model->post(one);
    model->post(sticky("Two"));
    EXPECT_EQ(seen, (QStringList {"first One", "second One", "first Two", "second Two"}))
        << "each change comes with its own card, in order, to every observer";

    seen.clear();
    // Resetting the token is what unsubscribes. The dismissal after it brings the sticky One back,
    // a change that first alone may hear.
    second.reset();
    model->requestUserDismiss(model->current()->id);
    drainMainQueue();
    EXPECT_EQ(seen, QStringList {"first One"}) << "a removed observer hears nothing more";
}

TEST_F(ActivityModelTest, ShowOrHoldByPolicyAndMode)
{
    using P = HoldPolicy;
    using M = TriageMode;
    // The rows cover all sixteen pairs of policy and mode. In short, never is shown everywhere,
    // lowPriority in everything mode alone, vip in all but silent, and urgentAutomation in
    // everything and triage.
    struct Row
    {
        P policy;
        M mode;
        bool shown;
    };
    const Row rows[] = {
        {P::never, M::everything, true},
        {P::never, M::triage, true},
        {P::never, M::vipOnly, true},
        {P::never, M::silent, true},
        {P::lowPriority, M::everything, true},
        {P::lowPriority, M::triage, false},
        {P::lowPriority, M::vipOnly, false},
        {P::lowPriority, M::silent, false},
        {P::vip, M::everything, true},
        {P::vip, M::triage, true},
        {P::vip, M::vipOnly, true},
        {P::vip, M::silent, false},
        {P::urgentAutomation, M::everything, true},
        {P::urgentAutomation, M::triage, true},
        {P::urgentAutomation, M::vipOnly, false},
        {P::urgentAutomation, M::silent, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(
            testing::Message() << "policy " << int(row.policy) << " mode " << qPrintable(rawValue(row.mode)));
        // A new model per row keeps the held count at zero before each post; the fixture's own
        // model stays idle.
        ActivityModel fresh(scheduler);
        attach(fresh);
        mode = row.mode;
        modeQueries = 0;
        take();
        const ActivityItem card = passing("card", 6, row.policy);
        fresh.post(card);
        // One query per post, so a mode that changes midway cannot lead to a card being judged by
        // one mode and recorded under another.
        EXPECT_EQ(modeQueries, 1);
        if (row.shown) {
            EXPECT_EQ(fresh.current(), card);
            EXPECT_EQ(fresh.heldCount(), 0);
            // The card is recorded and presented before currentChanged is sent.
            EXPECT_EQ(take(), (QStringList {"record card shown", "present card", "current=card arrival"}));
        } else {
            EXPECT_EQ(fresh.current(), std::nullopt);
            EXPECT_EQ(fresh.heldCount(), 1);
            // Just the last entry is compared, because a held VIP writes more count entries before
            // it than other held cards do.
            EXPECT_EQ(take().last(), "record card held");
        }
    }
}

TEST_F(ActivityModelTest, HeldVIPIsCountedAndRememberedButNotShown)
{
    model->post(sticky("On screen"));
    mode = TriageMode::silent;
    take();
    ActivityItem vip = passing("Anna", 8, HoldPolicy::vip);
    vip.imagePath = "/photos/anna.jpg";
    model->post(vip);
    // All the counts are up to date before the record observers run, and neither a present nor a
    // current entry appears for a held card.
    EXPECT_EQ(take(), (QStringList {"held=1", "heldVIP=1", "latestHeldVIP=Anna", "record Anna held"}));
    EXPECT_EQ(model->latestHeldVIP(), (HeldVIP {"Anna", "/photos/anna.jpg"}));
    EXPECT_EQ(currentTitle(), "On screen");
    EXPECT_EQ(model->queuedCount(), 0);

    // A held low-priority card counts but leaves the VIP fields alone.
    mode = TriageMode::triage;
    model->post(passing("Newsletter", 6, HoldPolicy::lowPriority));
    EXPECT_EQ(take(), (QStringList {"held=2", "record Newsletter held"}));
    EXPECT_EQ(model->heldVIPCount(), 1);
    EXPECT_EQ(model->latestHeldVIP()->name, "Anna");

    // The same VIP again: counted, but the latest held VIP did not change.
    mode = TriageMode::silent;
    model->post(vip);
    // No latestHeldVIP entry: the name and picture equal those already remembered, so there is
    // nothing to announce.
    EXPECT_EQ(take(), (QStringList {"held=3", "heldVIP=2", "record Anna held"}));
}

// A flood of sticky cards (a stranger's messages that pass every rule) fills the queue to its bound;
// what would not fit is held and counted, VIPs with the held VIPs, and a person's dismissals make room.
TEST_F(ActivityModelTest, CardsBeyondTheQueuesBoundAreHeldAndCounted)
{
    // What fits is the full waiting list plus the one card on screen.
    constexpr int kFit = int(CardQueue<ActivityItem>::kMaxWaiting) + 1;
    // The mode lets everything through, so the bound alone decides. Cards 0 to kFit - 1 fit, the
    // last of them staying on screen, and the next 100 are held, ending with number kFit + 99.
    for (int i = 0; i < kFit + 100; ++i) {
        ActivityItem vip = sticky(QStringLiteral("Mia %1").arg(i));
        vip.holdPolicy = HoldPolicy::vip;
        model->post(vip);
    }
    EXPECT_EQ(currentTitle(), QStringLiteral("Mia %1").arg(kFit - 1));
    EXPECT_EQ(model->queuedCount(), kFit - 1);
    EXPECT_EQ(model->heldCount(), 100);
    EXPECT_EQ(model->heldVIPCount(), 100);
    EXPECT_EQ(model->latestHeldVIP()->name, QStringLiteral("Mia %1").arg(kFit + 99));

    // The current card again (an update) still replaces it; a passing card is held as well.
    model->post(*model->current());
    // An update needs no further place, since it takes over from the card with the same id, so a
    // full queue does not hold it.
    EXPECT_EQ(model->heldCount(), 100);
    // A passing card never waits itself, but showing it would push the sticky current card into a
    // list that has no room.
    model->post(passing("Build finished", 5));
    EXPECT_EQ(model->heldCount(), 101);
    // The dismissal brings a waiting card forward, leaving kFit - 2 in the list. The next post
    // pushes that card back, so the count is kFit - 1 again.
    model->dismiss(model->current()->id);
    model->post(sticky("After a dismissal"));
    EXPECT_EQ(currentTitle(), "After a dismissal");
    EXPECT_EQ(model->queuedCount(), kFit - 1);
}

TEST_F(ActivityModelTest, HeldCardIsGoneForGood)
{
    mode = TriageMode::silent;
    model->post(passing("Later?", 6, HoldPolicy::vip));
    mode = TriageMode::everything;
    // Neither the looser mode nor the passing of time brings the card back: the model keeps the
    // count, not a card to show later, and schedules nothing for it.
    scheduler.advance(100);
    EXPECT_FALSE(model->hasCurrent());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(ActivityModelTest, PassingCardGoesAtItsTimeAndPersistentCardComesBack)
{
    model->post(sticky("Timer"));
    model->post(passing("Text", 8));
    EXPECT_EQ(currentTitle(), "Text");
    EXPECT_EQ(model->queuedCount(), 1);
    take();
    // Text is due at 8 s: still there at 7.9, gone a tenth later.
    scheduler.advance(7.9);
    EXPECT_EQ(currentTitle(), "Text");
    scheduler.advance(0.1);
    EXPECT_EQ(take(), (QStringList {"queued=0", "current=Timer departure"}));
    // It came back sticky: no automatic dismissal, however long.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    scheduler.advance(3600);
    EXPECT_EQ(currentTitle(), "Timer");
}

TEST_F(ActivityModelTest, PersistentCardGetsNoDismissal)
{
    model->post(sticky("Stays"));
    // The helper gives this card a duration of 5, which must not lead to a timer.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    scheduler.advance(3600);
    EXPECT_EQ(currentTitle(), "Stays");
}

TEST_F(ActivityModelTest, NewerPassingCardCancelsTheOlderDismissal)
{
    model->post(passing("First", 10));
    scheduler.advance(3);
    model->post(passing("Second", 10));
    // The first card's timer is gone, not merely ignored. Second was posted at 3 s and is due at
    // 13: it survives the first card's time at 10 and also 12.9.
    EXPECT_EQ(scheduler.pendingCount(), 1);
    scheduler.advance(7); // the first card's time
    EXPECT_EQ(currentTitle(), "Second");
    scheduler.advance(2.9);
    EXPECT_EQ(currentTitle(), "Second");
    scheduler.advance(0.1);
    EXPECT_FALSE(model->hasCurrent());
    // A passing card that was replaced is not kept waiting, so First does not return.
    EXPECT_EQ(model->queuedCount(), 0);
}

TEST_F(ActivityModelTest, HeldCardLeavesTheCurrentTimerRunning)
{
    model->post(passing("Shown", 5));
    scheduler.advance(2);
    mode = TriageMode::vipOnly;
    model->post(passing("Automation", 30, HoldPolicy::urgentAutomation));
    // The held card must neither cancel the running timer nor add its own of 30 s: Shown still
    // goes at 2 + 3 = 5 s.
    EXPECT_EQ(scheduler.pendingCount(), 1);
    scheduler.advance(3);
    EXPECT_FALSE(model->hasCurrent());
}

TEST_F(ActivityModelTest, StickyCardsComeBackNewestFirst)
{
    const ActivityItem a = sticky("A");
    model->post(a);
    model->post(sticky("B"));
    model->post(sticky("C"));
    EXPECT_EQ(model->queuedCount(), 2);
    // A again, now passing: taken out of the waiting list and current; C waits.
    ActivityItem again = a;
    // The copy keeps A's id, which is what makes it the same card to the model; without persistent
    // its duration of 5 now counts.
    again.persistent = false;
    again.title = "A2";
    model->post(again);
    EXPECT_EQ(currentTitle(), "A2");
    // Still two: A left the list as C entered it, so B and C wait. C went in last and so returns
    // first.
    EXPECT_EQ(model->queuedCount(), 2);
    scheduler.advance(5);
    EXPECT_EQ(currentTitle(), "C");
    EXPECT_EQ(model->queuedCount(), 1);
}

TEST_F(ActivityModelTest, SameCardAgainIsNoChange)
{
    const ActivityItem card = passing("Same", 10);
    model->post(card);
    scheduler.advance(4);
    take();
    model->post(card);
    // Shown and recorded again, with a fresh timer, but nothing announced.
    EXPECT_EQ(take(), (QStringList {"record Same shown", "present Same"}));
    // The second post came at 4 s and restarted the 10 s, so the card lasts until 14 s instead of
    // 10.
    scheduler.advance(9.9);
    EXPECT_EQ(currentTitle(), "Same");
    scheduler.advance(0.1);
    EXPECT_FALSE(model->hasCurrent());
}

TEST_F(ActivityModelTest, UserDismissBringsBackWaitingCardThenTellsTheShell)
{
    const ActivityItem waiting = sticky("Waiting");
    const ActivityItem front = passing("Front", 10);
    model->post(waiting);
    model->post(front);
    take();

    // The request is carried out on the main queue's next turn, so nothing may change until the
    // queue is drained.
    model->requestUserDismiss(front.id);
    EXPECT_EQ(currentTitle(), "Front"); // not before this turn ends
    EXPECT_TRUE(take().isEmpty());
    drainMainQueue();
    EXPECT_EQ(take(), (QStringList {"queued=0", "current=Waiting departure"}));
    EXPECT_EQ(scheduler.pendingCount(), 0);

    // With no waiting card left the screen becomes empty, and that is when userDismissedLast is
    // sent, after the change of the current card.
    model->requestUserDismiss(waiting.id);
    drainMainQueue();
    EXPECT_EQ(take(), (QStringList {"current=none departure", "userDismiss"}));
}

// The button's card is the one that goes, whatever came in between the press
// and the main queue's turn.
TEST_F(ActivityModelTest, UserDismissTakesThePressedCardNotOnePostedMeanwhile)
{
    {
        SCOPED_TRACE("a card posted after the press stays on screen");
        const ActivityItem pressed = passing("Pressed", 10);
        model->post(pressed);
        // The request remembers the id, not "whatever is current". VIP takes the screen before the
        // queue runs and must not be dismissed in its place.
        model->requestUserDismiss(pressed.id);
        const ActivityItem vip = sticky("VIP");
        model->post(vip);
        take();
        drainMainQueue();
        EXPECT_EQ(currentTitle(), "VIP");
        EXPECT_EQ(model->queuedCount(), 0);
        EXPECT_TRUE(take().isEmpty()) << "the passing card was replaced already; nothing moves";
        // Leaves the model empty for the next block, which uses the same one.
        model->dismiss(vip.id);
        take();
    }
    {
        SCOPED_TRACE("a sticky card pushed aside meanwhile leaves the waiting list, the new one stays");
        const ActivityItem pressed = sticky("Pressed");
        model->post(pressed);
        model->requestUserDismiss(pressed.id);
        // Pressed is sticky, so the newer card moves it into the waiting list, where the pending
        // request must still find it.
        model->post(passing("Newer", 10));
        take();
        drainMainQueue();
        EXPECT_EQ(take(), (QStringList {"queued=0"})) << "no userDismiss while a card shows";
        EXPECT_EQ(currentTitle(), "Newer");
        scheduler.advance(10);
        EXPECT_EQ(currentTitle(), "none") << "the pressed card does not come back";
        take();
    }
    {
        SCOPED_TRACE("a card already gone: nothing happens");
        const ActivityItem gone = passing("Gone", 10);
        model->post(gone);
        model->requestUserDismiss(gone.id);
        // Called on the main thread, dismiss acts at once, ahead of the queued request. The
        // request then finds no card and must not report a user dismissal, although the screen is
        // empty.
        model->dismiss(gone.id);
        take();
        drainMainQueue();
        EXPECT_TRUE(take().isEmpty());
    }
}

TEST_F(ActivityModelTest, DismissByIdOfWaitingAndCurrentCards)
{
    const ActivityItem waiting = sticky("Mailbox warning");
    const ActivityItem front = passing("Front", 10);
    model->post(waiting);
    model->post(front);
    take();

    // Removing a waiting card changes the queue count alone; the card on screen and its timer are
    // left as they are.
    model->dismiss(waiting.id);
    EXPECT_EQ(take(), (QStringList {"queued=0"}));
    EXPECT_EQ(currentTitle(), "Front");
    EXPECT_EQ(scheduler.pendingCount(), 1); // its timer still runs

    // An id the model does not know is ignored without any announcement.
    model->dismiss(QUuid::createUuid());
    EXPECT_TRUE(take().isEmpty());

    model->dismiss(front.id);
    // The screen is empty now, but a dismissal by code is not one by the user, so the shell is not
    // told.
    EXPECT_EQ(take(), (QStringList {"current=none departure"})); // no userDismiss
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(ActivityModelTest, DismissOfCurrentBringsTheNextWaitingCard)
{
    model->post(sticky("Back"));
    const ActivityItem front = sticky("Front");
    model->post(front);
    take();
    model->dismiss(front.id);
    // The count drops before the change is announced, so a listener to currentChanged already sees
    // the shorter queue.
    EXPECT_EQ(take(), (QStringList {"queued=0", "current=Back departure"}));
}

TEST_F(ActivityModelTest, ResetHeldAlwaysAnnouncesTheCount)
{
    // The count is announced even when it was zero already, while the two VIP signals are sent
    // just when their values change.
    model->resetHeld();
    EXPECT_EQ(take(), (QStringList {"held=0"}));

    mode = TriageMode::silent;
    model->post(passing("VIP", 5, HoldPolicy::vip));
    take();
    model->resetHeld();
    EXPECT_EQ(take(), (QStringList {"held=0", "heldVIP=0", "latestHeldVIP=none"}));
    EXPECT_EQ(model->latestHeldVIP(), std::nullopt);
}

TEST_F(ActivityModelTest, PostFromAnotherThreadTakesEffectOnTheMainQueue)
{
    const ActivityItem card = passing("From a watcher", 6);
    // The join ends the thread before the check below, so an empty model there shows that post
    // merely queued its work and did not touch the model from the other thread.
    std::thread([&] { model->post(card); }).join();
    EXPECT_FALSE(model->hasCurrent());
    ASSERT_TRUE(waitUntil([&] { return model->hasCurrent(); }));
    EXPECT_EQ(model->current(), card);
    EXPECT_EQ(scheduler.pendingCount(), 1);

    // A dismissal from another thread is deferred in the same way: the card is still current once
    // the thread has ended.
    std::thread([&] { model->dismiss(card.id); }).join();
    EXPECT_TRUE(model->hasCurrent());
    ASSERT_TRUE(waitUntil([&] { return !model->hasCurrent(); }));
}

TEST_F(ActivityModelTest, PostsFromAnotherThreadKeepTheirOrder)
{
    std::thread([&] {
        for (int i = 0; i < 50; ++i)
            model->post(passing(QString::number(i), 6));
    }).join();
    // Each passing card replaces the one before, so the last one handled stays. Any other title
    // than 49 would mean that the posts were reordered.
    drainMainQueue();
    EXPECT_EQ(currentTitle(), "49");
}

TEST_F(ActivityModelTest, WorkQueuedForAGoneModelDoesNothing)
{
    // Three kinds of work are left open when the model goes: this card's timer, the post and
    // dismissal queued by the thread, and the user's dismissal below.
    model->post(passing("Timed", 5));
    std::thread([&] {
        model->post(passing("Late", 6));
        model->dismiss(QUuid::createUuid());
    }).join();
    model->requestUserDismiss(model->current()->id);
    // From here the queued work must notice that its model is gone, and the destructor must have
    // cancelled the timer, which the pending count of 0 confirms.
    model.reset();
    drainMainQueue();
    EXPECT_EQ(scheduler.pendingCount(), 0);
    scheduler.advance(10);
    // The journal outlives the model, and its last entry is still the first card's arrival:
    // neither Late nor a departure was announced.
    EXPECT_TRUE(journal.last().startsWith("current=Timed"));
}

} // namespace
} // namespace brevane
