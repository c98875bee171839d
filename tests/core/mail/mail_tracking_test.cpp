/*
 * Replays sequences of mail polls, and of failures and successes, against objects that carry state
 * from one step to the next, then checks message classification, which takes all its input in one
 * call. Each row of a sequence starts with new objects, and its steps must run in order because an
 * expected answer depends on the steps before it. The siren is handed its times as offsets from a
 * fixed start, so an hour-long cool-off needs no waiting.
 */
#include "core/mail/email_classification.h"
#include "core/mail/email_trouble_siren.h"
#include "core/mail/new_mail_tracker.h"

#include <algorithm>
#include <variant>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Outcome = NewMailTracker::Outcome;
using Status = IMAPParse::MailboxStatus;

// One step of a tracker's life: the first two fields go into observe, the last two are what must
// come out. The same poll can give another outcome elsewhere in a row, since the tracker remembers
// the earlier ones.
struct Poll
{
    Status status;
    QList<qint64> unseen;
    Outcome outcome;
    // The mark after this poll has been observed. A first poll puts it at the larger of UIDNEXT -
    // 1 and the highest unseen UID: UIDNEXT 4 with UIDs 2 and 8 gives max(3, 8) = 8. With neither
    // to go by it is 0.
    std::optional<qint64> highWater;
};

// The first poll only seeds the mark and counts the unseen mail. After that, fresh mail is
// whatever lies above the mark, sorted and without repeats: with the mark at 10, the UIDs 30, 12,
// 25, 12 give 12, 25, 30 and move it to 30. A UIDVALIDITY that differs from the known one makes
// old UIDs meaningless, so the tracker seeds itself again, even if the new mark is lower: 9 drops
// to 4 in the renumbered row.
TEST(NewMailTracker, NewMailIsWhatArrivedSinceTheLastPoll)
{
    const struct
    {
        const char *name;
        QList<Poll> polls;
    } rows[] = {
        {"first poll absorbs everything",
            {{{7u, 12}, {5, 9}, Outcome::seeded(2), 11}, {{7u, 13}, {5, 9, 12}, Outcome::fresh({12}), 12}}},
        {"empty first poll without UIDNEXT",
            {{{}, {}, Outcome::seeded(0), 0}, {{}, {3, 1}, Outcome::fresh({1, 3}), 3}}},
        {"unseen above UIDNEXT", {{{1u, 4}, {2, 8}, Outcome::seeded(2), 8}}},
        {"marked unread again",
            {{{1u, 50}, {}, Outcome::seeded(0), 49}, {{1u, 50}, {10, 20}, Outcome::fresh({}), 49}}},
        {"renumbered",
            {{{100u, 10}, {4}, Outcome::seeded(1), 9}, {{200u, 5}, {1, 2, 3}, Outcome::reseeded(3), 4},
                {{200u, 6}, {1, 5}, Outcome::fresh({5}), 5}, {{100u, 6}, {5}, Outcome::reseeded(1), 5}}},
        {"never a UIDVALIDITY",
            {{{std::nullopt, 10}, {}, Outcome::seeded(0), 9},
                {{std::nullopt, 2}, {10}, Outcome::fresh({10}), 10}}},
        {"UIDVALIDITY arriving late is stored, not a renumbering",
            {{{std::nullopt, 10}, {}, Outcome::seeded(0), 9}, {{300u, 11}, {10}, Outcome::fresh({10}), 10},
                {{301u, 12}, {11}, Outcome::reseeded(1), 11}}},
        {"UIDVALIDITY missing later is kept",
            {{{5u, 3}, {}, Outcome::seeded(0), 2}, {{std::nullopt, 3}, {3}, Outcome::fresh({3}), 3},
                {{5u, 4}, {4}, Outcome::fresh({4}), 4}}},
        {"out of order and repeated",
            {{{1u, 11}, {}, Outcome::seeded(0), 10},
                {{1u, 31}, {30, 12, 25, 12}, Outcome::fresh({12, 25, 30}), 30}}},
        {"UIDNEXT plays no part once primed",
            {{{1u, 11}, {}, Outcome::seeded(0), 10}, {{1u, 1000}, {}, Outcome::fresh({}), 10}}},
        {"the highest UID there is",
            {{{1u, 4294967296}, {}, Outcome::seeded(0), 4294967295},
                {{1u, 4294967296}, {}, Outcome::fresh({}), 4294967295}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        NewMailTracker tracker;
        // Told only the unseen UIDs its own search asks for, it must decide the same throughout, on
        // a server that keeps every UID below UIDNEXT as it must.
        NewMailTracker narrow;
        // One poll with an unseen UID at or above its UIDNEXT switches off the narrow comparison
        // for the whole row, as UID 3 with UIDNEXT 3 does in the "missing later" row. Polls
        // without UIDNEXT count as conforming.
        const bool conforming = std::all_of(r.polls.begin(), r.polls.end(), [](const Poll &poll) {
            return !poll.status.uidNext
                || std::all_of(poll.unseen.begin(), poll.unseen.end(),
                    [&](qint64 uid) { return uid < *poll.status.uidNext; });
        });
        EXPECT_FALSE(tracker.isPrimed());
        for (const Poll &poll : r.polls) {
            // Asked before observe, because the search has to come from the state the previous
            // poll left behind.
            const NewMailTracker::UnseenSearch search = narrow.unseenSearch(poll.status);
            QList<qint64> asked;
            // Plays the server's part in the search. The lower bound is inclusive, and a search of
            // a kind other than all or above leaves the list empty.
            for (const qint64 uid : poll.unseen) {
                if (search.kind == NewMailTracker::UnseenSearch::Kind::all
                    || (search.kind == NewMailTracker::UnseenSearch::Kind::above && uid >= search.from))
                    asked << uid;
            }
            EXPECT_EQ(tracker.observe(poll.status, poll.unseen), poll.outcome);
            EXPECT_EQ(tracker.highWater, poll.highWater);
            EXPECT_TRUE(tracker.isPrimed());
            if (conforming) {
                EXPECT_EQ(narrow.observe(poll.status, asked), poll.outcome);
                // Comparing the whole state catches a difference that this poll's outcome does not
                // show but a later one might.
                EXPECT_EQ(narrow, tracker);
            }
        }
    }
}

using Failure = EmailTroubleSiren::Failure;
using Success = EmailTroubleSiren::Success;

// One event of a siren's life: a failure (network or auth) or a success, at seconds after T.
struct Event
{
    enum Kind { network, auth, success } kind;
    qint64 at;
    // The expected answer: a Failure or a Success.
    std::variant<Failure, Success> answer;
};

// A streak surfaces once, at the third failure if that one is an authentication failure, otherwise
// at the fifth. Within 3600 seconds of a recovery a network streak is held instead until its
// twentieth failure: 4 quiet, 15 held, then one surfaced. Both kinds add to one count, so two
// network failures and one authentication failure make three. Clearing a held streak restarts the
// window: after a clear at 3000, failures at 6000 are still held, though 6000 seconds have passed
// since the first recovery.
TEST(EmailTroubleSiren, ReportsAStreakOnceAndHoldsFlapping)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // Repeats one event with the same second and the same answer, so a streak has to be cut into
    // pieces wherever its expected answer changes.
    const auto failures = [](Event::Kind kind, int count, qint64 at, Failure answer) {
        return QList<Event>(count, Event {kind, at, answer});
    };
    const struct
    {
        const char *name;
        QList<Event> events;
    } rows[] = {
        {"authentication",
            failures(Event::auth, 2, 0, Failure::quiet) + QList<Event> {{Event::auth, 0, Failure::surface}}
                + failures(Event::auth, 3, 0, Failure::quiet)
                + QList<Event> {{Event::success, 10, Success::recovered},
                    {Event::success, 20, Success::quiet}}},
        {"network with no recovery yet",
            failures(Event::network, 4, 0, Failure::quiet)
                + QList<Event> {{Event::network, 0, Failure::surface}}
                + QList<Event> {{Event::network, 0, Failure::quiet}}},
        {"flapping is held until twenty",
            failures(Event::network, 4, 0, Failure::quiet)
                + QList<Event> {{Event::network, 0, Failure::surface},
                    {Event::success, 0, Success::recovered}}
                + failures(Event::network, 4, 600, Failure::quiet)
                + failures(Event::network, 15, 600, Failure::heldAsFlap)
                + QList<Event> {{Event::network, 600, Failure::surface},
                    {Event::network, 600, Failure::quiet}}},
        {"flapping ends after the cool-off",
            failures(Event::network, 4, 0, Failure::quiet)
                + QList<Event> {{Event::network, 0, Failure::surface},
                    {Event::success, 0, Success::recovered}}
                + failures(Event::network, 4, 10, Failure::quiet)
                + QList<Event> {{Event::network, 3599, Failure::heldAsFlap}}
                + QList<Event> {{Event::network, 3600, Failure::surface}}},
        {"a fifth failure at the cool-off surfaces at once",
            failures(Event::network, 4, 0, Failure::quiet)
                + QList<Event> {{Event::network, 0, Failure::surface},
                    {Event::success, 0, Success::recovered}}
                + failures(Event::network, 4, 3600, Failure::quiet)
                + QList<Event> {{Event::network, 3600, Failure::surface}}},
        {"kinds share one streak",
            failures(Event::network, 2, 0, Failure::quiet)
                + QList<Event> {{Event::auth, 0, Failure::surface}}},
        {"authentication is never held",
            failures(Event::network, 4, 0, Failure::quiet)
                + QList<Event> {{Event::network, 0, Failure::surface},
                    {Event::success, 0, Success::recovered}}
                + failures(Event::auth, 2, 1, Failure::quiet)
                + QList<Event> {{Event::auth, 1, Failure::surface}}},
        {"a held streak clears quietly and restarts the window",
            failures(Event::network, 4, 0, Failure::quiet)
                + QList<Event> {{Event::network, 0, Failure::surface},
                    {Event::success, 0, Success::recovered}}
                + failures(Event::network, 4, 3000, Failure::quiet)
                + QList<Event> {{Event::network, 3000, Failure::heldAsFlap},
                    {Event::success, 3000, Success::quiet}}
                + failures(Event::network, 4, 6000, Failure::quiet)
                + QList<Event> {{Event::network, 6000, Failure::heldAsFlap}}},
        {"a plain success leaves the window where it was",
            failures(Event::network, 4, 0, Failure::quiet)
                + QList<Event> {{Event::network, 0, Failure::surface},
                    {Event::success, 0, Success::recovered}}
                + failures(Event::network, 3, 100, Failure::quiet)
                + QList<Event> {{Event::success, 3000, Success::quiet}}
                + failures(Event::network, 4, 3500, Failure::quiet)
                + QList<Event> {{Event::network, 3500, Failure::heldAsFlap}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EmailTroubleSiren siren;
        for (qsizetype i = 0; i < r.events.size(); ++i) {
            SCOPED_TRACE(i);
            const Event &e = r.events[i];
            const QDateTime now = t0.addSecs(e.at);
            // The event's kind picks both the call and the type expected in the variant. A row
            // that pairs a success with a Failure answer makes std::get throw instead of comparing
            // wrongly.
            if (e.kind == Event::success)
                EXPECT_EQ(siren.noteSuccess(now), std::get<Success>(e.answer));
            else
                EXPECT_EQ(siren.noteFailure(e.kind == Event::auth, now), std::get<Failure>(e.answer));
        }
    }
}

// The brace lists read, in order: failures in the current streak, whether it was reported, whether
// it is being held, and the time the last recovery was noted.
TEST(EmailTroubleSiren, SuccessAndResetBookkeeping)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    EmailTroubleSiren siren;
    EXPECT_EQ(siren, EmailTroubleSiren {});
    for (int i = 0; i < 3; ++i)
        (void)siren.noteFailure(true, t0);
    EXPECT_EQ(siren, (EmailTroubleSiren {3, true, false, std::nullopt}));
    EXPECT_EQ(siren.noteSuccess(t0.addSecs(5)), Success::recovered);
    EXPECT_EQ(siren, (EmailTroubleSiren {0, false, false, t0.addSecs(5)}));

    for (int i = 0; i < 5; ++i)
        (void)siren.noteFailure(false, t0.addSecs(10));
    // Five network failures would normally surface, but these come 5 seconds after the recovery,
    // so the streak is marked held and not reported. The recovery time stays at 5.
    EXPECT_EQ(siren, (EmailTroubleSiren {5, false, true, t0.addSecs(5)}));
    siren.reset();
    EXPECT_EQ(siren, (EmailTroubleSiren {0, false, false, std::nullopt}));

    // Reset leaves a reported streak reported.
    for (int i = 0; i < 3; ++i)
        (void)siren.noteFailure(true, t0);
    siren.reset();
    EXPECT_EQ(siren, (EmailTroubleSiren {0, true, false, std::nullopt}));
    EXPECT_EQ(siren.noteFailure(true, t0), Failure::quiet);
}

// A VIP sender wins over a code in the subject, and the result then carries no code. A failed
// sender check takes away only the VIP standing: the same message still yields 482913, or is
// ignored when the subject has no code. An unknown check result does not cost the VIP standing.
TEST(EmailClassification, VIPThenCodeThenNothing)
{
    using Kind = EmailClassification::Kind;
    const QStringList vips {u"ann@example.com"_s};
    const QString code = u"Your verification code is 482913"_s;
    const struct
    {
        QString sender;
        QString subject;
        SenderAuth auth;
        EmailClassification result;
    } rows[] = {
        {u"ann@example.com"_s, code, SenderAuth::fail, {Kind::otp, u"482913"_s}},
        {u"ann@example.com"_s, u"Lunch?"_s, SenderAuth::fail, {Kind::ignored, {}}},
        {u"ann@example.com"_s, code, SenderAuth::pass, {Kind::vip, {}}},
        {u"ann@example.com"_s, code, SenderAuth::unknown, {Kind::vip, {}}},
        {u"bob@example.com"_s, code, SenderAuth::pass, {Kind::otp, u"482913"_s}},
        {u"bob@example.com"_s, u"Lunch?"_s, SenderAuth::pass, {Kind::ignored, {}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE((r.sender + u" / "_s + r.subject).toStdString());
        EXPECT_EQ(EmailClassification::classify(r.sender, r.subject, vips, r.auth), r.result);
    }
}

} // namespace
} // namespace brevane
