/*
 * Runs the feed reader and the report dedupe on literal input, with neither a network nor a real
 * clock. The feed half goes from telling a feed from another page by its root element, through
 * reading single tags, to cutting a whole feed into entries with defaults for what is absent. The
 * dedupe half is stateful: one object takes all steps in order, each with an explicit time, so a
 * later expectation depends on the calls before it.
 */
#include "core/mail/gmail_atom_feed.h"
#include "core/mail/mail_report_dedupe.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(GmailAtomFeed, OnlyAFeedRootCountsAsAFeed)
{
    struct Case
    {
        const char *name;
        const char *text;
        bool feed;
    };
    // The root element decides. A byte-order mark, blanks, a declaration or a comment may come
    // before it, but the name must end where feed ends, so feeds is refused. A declaration that is
    // never closed has no root after it, although the letters of a feed tag follow.
    const Case cases[] = {
        {"declaration then feed", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed version=\"0.3\">", true},
        {"bare feed", "<feed><entry></entry></feed>", true},
        {"comment and byte-order mark first", "\xEF\xBB\xBF  <!-- x --><feed\txmlns=\"a\">", true},
        {"a sign-in page", "<!DOCTYPE html><html><body>Sign in</body></html>", false},
        {"a portal page holding a feed tag later", "<html><feed></feed></html>", false},
        {"another element named alike", "<feeds>", false},
        {"empty", "", false},
        {"unfinished declaration", "<?xml <feed>", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GmailAtomFeed::isFeedDocument(QString::fromUtf8(c.text)), c.feed) << c.name;
}

TEST(GmailAtomFeed, ElementAndLinkReaders)
{
    struct Case
    {
        const char *name;
        const char *entry;
        std::optional<QString> title;
        std::optional<QString> link;
    };
    // Title and link are read independently, so each row states both answers. In a title &amp; is
    // decoded before the other entities, so &amp;lt; ends as <, while in a link the same text
    // stops at &lt;. An empty href is a present but empty value; a missing or unclosed one gives
    // nothing.
    const Case cases[] = {
        {"plain, trimmed", "<title>\n  Lunch?  \n</title><link href=\"https://x/?a=1\"/>", "Lunch?",
            "https://x/?a=1"},
        {"entities, ampersand first", "<title>&amp;lt;b&amp;gt; &quot;q&quot; &#39;s&#39;</title>",
            "<b> \"q\" 's'", std::nullopt},
        {"attributes in the opening tag are not read", "<title type=\"html\">x</title>", std::nullopt,
            std::nullopt},
        {"closing tag before the opening tag", "</title><title>x", std::nullopt, std::nullopt},
        {"no closing tag", "<title>x", std::nullopt, std::nullopt},
        {"case-sensitive", "<Title>x</Title>", std::nullopt, std::nullopt},
        {"link query with escaped ampersands",
            "<link rel=\"alternate\" href=\"https://m/?a=1&amp;b=2&amp;lt;\" />", std::nullopt,
            "https://m/?a=1&b=2&lt;"},
        {"empty href", "<link href=\"\"/>", std::nullopt, ""},
        {"href without closing quote", "<link href=\"https://m", std::nullopt, std::nullopt},
        {"link without href", "<link rel=\"x\"/>", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const QString entry = QString::fromUtf8(c.entry);
        EXPECT_EQ(GmailAtomFeed::element(entry, u"title"), c.title) << c.name;
        EXPECT_EQ(GmailAtomFeed::link(entry), c.link) << c.name;
    }
}

TEST(GmailAtomFeed, EntriesGetTheirFieldsOrDefaults)
{
    const QString feed = QStringLiteral(
        "<feed><title>Inbox</title><id>head</id>"
        "<entry><title>Hi</title><summary>Body</summary><link href=\"https://w/1\"/><id>tag:1</id>"
        "<author><name>Ann</name><email>ann@example.test</email></author></entry>"
        "<entry><title>Only a title</title><author><email>b@example.test</email></author></entry>"
        "<entry><summary>neither id nor title</summary></entry>"
        "</feed>");
    const QList<GmailAtomFeed::Entry> entries = GmailAtomFeed::entries(feed);
    ASSERT_EQ(entries.size(), 3) << "the head before the first entry is skipped";
    EXPECT_EQ(entries[0],
        (GmailAtomFeed::Entry {
            "tag:1", "Hi", "Body", "ann@example.test", "Ann", QStringLiteral("https://w/1")}));
    // Without an id the title stands in for it, without a name the address does, and a missing
    // summary becomes an empty string. Only the link stays absent.
    EXPECT_EQ(entries[1],
        (GmailAtomFeed::Entry {
            "Only a title", "Only a title", "", "b@example.test", "b@example.test", std::nullopt}));
    EXPECT_EQ(entries[2].subject, "(no subject)");
    EXPECT_EQ(entries[2].senderAddress, "");
    EXPECT_FALSE(entries[2].id.isEmpty());
    EXPECT_EQ(GmailAtomFeed::entries(feed)[2].id, entries[2].id)
        << "an entry without id and title keeps its identity from one read to the next";
    EXPECT_TRUE(GmailAtomFeed::entries(QStringLiteral("<feed><title>x</title></feed>")).isEmpty());
}

TEST(MailReportDedupe, OneReportPerSenderAndSubjectInTenMinutes)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    MailReportDedupe dedupe;
    struct Step
    {
        const char *name;
        qint64 at;
        const char *sender;
        const char *subject;
        bool fires;
    };
    // Times are seconds after start. The key is the sender without regard to case plus the exact
    // subject. Lunch fires at 0, is refused at 599 and fires again at 600, so the window is
    // counted from the last report that fired and is over at exactly ten minutes. Had the repeat
    // at 10 moved the time, 600 would still be refused.
    const Step steps[] = {
        {"first", 0, "ann@example.test", "Lunch", true},
        {"repeat", 10, "ann@example.test", "Lunch", false},
        {"sender in capitals is the same key", 20, "ANN@Example.test", "Lunch", false},
        {"subject in capitals is another key", 30, "ann@example.test", "LUNCH", true},
        {"a repeat does not move the remembered time", 599, "ann@example.test", "Lunch", false},
        {"after the window", 600, "ann@example.test", "Lunch", true},
    };
    for (const Step &step : steps)
        EXPECT_EQ(dedupe.shouldFire(QString::fromUtf8(step.sender), QString::fromUtf8(step.subject),
                      start.addSecs(step.at)),
            step.fires)
            << step.name;

    // Each sender is new, so the table gains one key per call, on top of the two left by the
    // steps. It passes 200 near i = 198, at 1980 seconds, when keys stored before 1380 have left
    // the window and can go.
    for (int i = 0; i < 250; ++i)
        (void)dedupe.shouldFire(
            QStringLiteral("s%1@example.test").arg(i), QStringLiteral("x"), start.addSecs(i * 10));
    // One key above the threshold is allowed, so the check holds whether pruning runs before or
    // after the new key is stored.
    EXPECT_LE(dedupe.recentlyFired.size(), MailReportDedupe::kPruneAbove + 1)
        << "keys older than the window are dropped once the table grows past 200";
}

} // namespace
} // namespace brevane
