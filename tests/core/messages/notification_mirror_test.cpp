/*
 * Follows a desktop notification from its raw form to the decision about it. A stored record or a
 * live message is first turned into a MirroredNotification, or into nothing if it lacks an app or
 * text. The policy then classes it as VIP, code, urgent or ignored and picks the text for its
 * card. The cursor separately decides which stored record ids are due, and relies on its caller to
 * mark the handled ones.
 */
#include "core/messages/mirrored_notification.h"
#include "core/messages/notification_mirror_cursor.h"
#include "core/messages/notification_mirror_policy.h"
#include "core/messages/stream_notification.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using Decision = NotificationMirrorPolicy::Decision;

// An app left at its default is an invalid QVariant and leaves the key out altogether. That
// differs from passing an empty string, which adds the key with an empty value; the parser table
// needs both cases.
QVariantMap recordWith(const QVariantMap &request, const QVariant &app = {})
{
    QVariantMap top {{QStringLiteral("req"), request}};
    if (app.isValid())
        top.insert(QStringLiteral("app"), app);
    return top;
}

// The record id is fixed and no delivery time is set, because the policy cases differ in app and
// texts alone.
MirroredNotification note(const QString &app, const QString &title, const QString &body,
    const std::optional<QString> &subtitle = std::nullopt)
{
    return MirroredNotification {
        .recordID = 1, .appID = app, .title = title, .subtitle = subtitle, .body = body};
}

TEST(NotificationRecordParserTest, ReadsTheRecordOrNothing)
{
    const QVariantMap request {{"titl", "Mia Stone"}, {"body", "hi"}};
    struct Row
    {
        const char *name;
        std::optional<QString> appIdentifier;
        QVariant record;
        std::optional<QString> appID; // none: no notification
    };
    // The app can come from the database or from the record. If both name the same app in
    // different case, the record's spelling is kept; if they really differ, the database wins. A
    // value of the wrong type counts as absent, so a title of 3 beside an empty body leaves no
    // text and gives no notification.
    const Row rows[] = {
        {"the record's app", std::nullopt, recordWith(request, "com.tinyspeck.slackmacgap"),
            "com.tinyspeck.slackmacgap"},
        {"the database's app", "us.zoom.xos", recordWith(request), "us.zoom.xos"},
        {"same app in another case keeps the record's case", "com.tinyspeck.slackmacgap",
            recordWith(request, "com.tinyspeck.SlackMacGap"), "com.tinyspeck.SlackMacGap"},
        {"two different apps: the database wins", "us.zoom.xos", recordWith(request, "com.other"),
            "us.zoom.xos"},
        {"an app that is not a string", "us.zoom.xos", recordWith(request, 7), "us.zoom.xos"},
        {"no app at all", std::nullopt, recordWith(request), std::nullopt},
        {"an empty app", std::nullopt, recordWith(request, ""), std::nullopt},
        {"not a dictionary", "us.zoom.xos", QVariantList {request}, std::nullopt},
        {"no req", "us.zoom.xos", QVariantMap {{"app", "us.zoom.xos"}}, std::nullopt},
        {"req not a dictionary", "us.zoom.xos", QVariantMap {{"req", "text"}}, std::nullopt},
        {"neither title nor body", "us.zoom.xos", recordWith({{"subt", "only"}}), std::nullopt},
        {"title of the wrong type", "us.zoom.xos", recordWith({{"titl", 3}, {"body", ""}}), std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = NotificationRecordParser::parse(9, row.appIdentifier, row.record, 0.0);
        // Stops on a mismatch, so that the expected app below is never dereferenced when it is
        // empty.
        ASSERT_EQ(parsed.has_value(), row.appID.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->appID, *row.appID);
        }
    }
}

TEST(NotificationRecordParserTest, KeepsTheTextsAsTheyAreAndDropsAnEmptySubtitle)
{
    // An empty title is fine as long as the body has text. The body keeps its outer spaces, while
    // an empty subtitle becomes nullopt so that it cannot pass for a real one.
    const auto parsed = NotificationRecordParser::parse(42, QStringLiteral("us.zoom.xos"),
        recordWith({{"titl", ""}, {"subt", ""}, {"body", "  spaced  "}}), 1.5);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->recordID, 42);
    EXPECT_EQ(parsed->title, QString());
    EXPECT_EQ(parsed->subtitle, std::nullopt);
    EXPECT_EQ(parsed->body, QStringLiteral("  spaced  "));
    // Delivery time is in seconds counted from the start of 2001 in UTC, not from 1970, so 1.5 is
    // one and a half seconds after midnight on that day.
    EXPECT_EQ(parsed->delivered, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC));
    // NaN cannot be turned into a date, so the record is refused even though its app and body are
    // good.
    EXPECT_FALSE(NotificationRecordParser::parse(1, "x", recordWith({{"body", "b"}}), qQNaN()));
}

TEST(NotificationMirrorPolicyTest, Decides)
{
    const QStringList vips {
        QStringLiteral("Mia Stone"), QStringLiteral("Tom"), QStringLiteral("Ada Lovelace")};
    struct Row
    {
        const char *name;
        MirroredNotification notification;
        Decision expected;
    };
    // Apps whose messages are read another way, and the program itself, are ignored before names
    // or codes are looked at: a VIP name and a code in a mail notification change nothing. VIP and
    // urgent results need a chat app, whose id matches in any case; a code is also accepted from
    // other apps. Names match as whole words with accents and case folded, so MIA STÓNE (Work) is
    // Mia Stone but Mia Stoner is not. In the body the name must be followed by a colon.
    const Row rows[] = {
        {"VIP in a chat app's title", note("com.tinyspeck.slackmacgap", "Mia Stone", "lunch?"),
            Decision::vip("Mia Stone")},
        {"Linux desktop-entry id in any case", note("Signal-Desktop", "Ada Lovelace", "hi"),
            Decision::vip("Ada Lovelace")},
        {"Linux app name", note("Microsoft Teams", "Ada Lovelace", "hi"), Decision::vip("Ada Lovelace")},
        {"name with accents and capitals folded", note("slack", "MIA STÓNE (Work)", "x"),
            Decision::vip("Mia Stone")},
        {"a longer name is another person", note("slack", "Mia Stoner", "x"), Decision::ignored()},
        {"name in the subtitle", note("slack", "#general", "x", "Mia Stone"), Decision::vip("Mia Stone")},
        {"name and colon in the body", note("slack", "#general", "Mia Stone: hi"),
            Decision::vip("Mia Stone")},
        {"one-word VIP never matches", note("slack", "Tom", "hi"), Decision::ignored()},
        {"VIP outside chat apps is not a VIP", note("org.gnome.Calendar", "Mia Stone", "hi"),
            Decision::ignored()},
        {"code in any other app", note("org.gnome.Calendar", "Bank", "Your verification code is 482913"),
            Decision::otp("482913")},
        {"Messages is read directly, code or not", note("com.apple.MobileSMS", "x", "Your code is 482913"),
            Decision::ignored()},
        {"so is Mail", note("com.apple.mail", "Mia Stone", "Your code is 482913"), Decision::ignored()},
        {"and Brevane itself", note("brevane", "x", "Your code is 482913"), Decision::ignored()},
        {"urgent in a chat app", note("slack", "Bob Smith", "URGENT call me now"),
            Decision::urgent("Bob Smith")},
        {"urgent sender from the subtitle", note("slack", "", "urgent: call me", "Bob"),
            Decision::urgent("Bob")},
        {"urgent outside chat apps", note("org.gnome.Calendar", "Bob", "URGENT call me now"),
            Decision::ignored()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NotificationMirrorPolicy::decide(row.notification, vips), row.expected);
    }
    // The search goes through the names first and the fields second. Tom Hale is found in the body
    // and still beats the name in the title, because he comes earlier in the list.
    EXPECT_EQ(NotificationMirrorPolicy::matchedVIP(note("slack", "Mia Stone", "Tom Hale: hi"),
                  {QStringLiteral("Tom Hale"), QStringLiteral("mia  stone")}),
        QStringLiteral("Tom Hale"))
        << "both match: list order wins";
}

TEST(NotificationMirrorPolicyTest, CardText)
{
    using CardText = NotificationMirrorPolicy::CardText;
    struct Row
    {
        const char *name;
        MirroredNotification notification;
        CardText expected;
    };
    // A title that names the sender is left out, since it would repeat the VIP's name. A channel
    // title is kept as context, and the sender's prefix then goes from the body: "Mia Stone:", a
    // tab and spaces around "see you" leave "see you".
    const Row rows[] = {
        {"sender in the title", note("slack", "Mia Stone", "hi there"), {"hi there", std::nullopt}},
        {"channel in the title, sender in the body", note("slack", "#team", "Mia Stone:\t see you "),
            {"see you", QStringLiteral("#team")}},
        {"sender with a suffix", note("slack", "Mia Stone (Work)", "ok"), {"ok", std::nullopt}},
        {"no title", note("slack", "", "ok"), {"ok", std::nullopt}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            NotificationMirrorPolicy::cardText(row.notification, QStringLiteral("Mia Stone")), row.expected);
    }
}

TEST(NotificationMirrorPolicyTest, CleansNamesAndTellsFullNames)
{
    // Runs of whitespace shrink to one space, blank names go, and of two names that differ in case
    // the first spelling stays. Tom is kept in the list although a single word is not a full name
    // and so matches nobody.
    EXPECT_EQ(NotificationMirrorPolicy::cleanedNames({"  Mia   Stone ", "mia stone", "", " \n", "Tom"}),
        (QStringList {"Mia Stone", "Tom"}));
    EXPECT_TRUE(NotificationMirrorPolicy::isFullName(" Mia  Stone"));
    EXPECT_FALSE(NotificationMirrorPolicy::isFullName("  Mia "));
}

TEST(NotificationMirrorPolicyTest, TellsThePhoneLinksCopiesOfThePhonesNotifications)
{
    // The daemon's copy carries its desktop entry, or without one its application name.
    for (const char *app : {"org.kde.kdeconnect.daemon", "KDE Connect", " kdeconnect "}) {
        SCOPED_TRACE(app);
        EXPECT_TRUE(NotificationMirrorPolicy::isPhoneLinkRepost(note(app, "Messages", "72000: code 553201")));
    }
    for (const char *app : {"org.kde.kdeconnect.app", "signal", "KDE Connect SMS", ""}) {
        SCOPED_TRACE(app);
        EXPECT_FALSE(
            NotificationMirrorPolicy::isPhoneLinkRepost(note(app, "Messages", "72000: code 553201")));
    }
}

TEST(NotificationMirrorCursorTest, DueRowsBaselineAndWake)
{
    const QDateTime start(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    using Row = NotificationMirrorCursor::Row;
    NotificationMirrorCursor cursor(start);
    // Taking the baseline marks what was delivered before the start as seen. Row 2 lies a minute
    // ahead and stays unseen, otherwise it would be lost when its time comes.
    cursor.baseline({{1, start.addSecs(-600)}, {2, start.addSecs(60)}}, start);
    EXPECT_EQ(cursor.seen(), (QSet<qint64> {1}));

    const QDateTime now = start.addSecs(5);
    // The rows are out of order on purpose: the result must be sorted by delivery time and then by
    // id. Rows 4 and 5 share a time 10 seconds before the start and come out as 4, 5, followed by
    // row 3 at 2 seconds after it.
    const QList<Row> rows {
        {1, start.addSecs(-600)},
        {2, start.addSecs(60)}, // future: neither due nor seen
        {5, start.addSecs(-10)}, // inside the write lag: due
        {4, start.addSecs(-10)}, // same instant: by id
        {6, start.addSecs(-20)}, // before the lag: seen, never due
        {3, start.addSecs(2)},
    };
    EXPECT_EQ(cursor.due(rows, now), (QList<qint64> {4, 5, 3}));
    // Asking for due rows has a side effect: a row too old to be delivered is marked as seen by
    // the call itself, without markSeen.
    EXPECT_TRUE(cursor.seen().contains(6));
    // The earliest delivery still ahead tells the caller when to look again; here that is row 2 at
    // 60 seconds.
    EXPECT_EQ(cursor.nextScheduled(rows, now), start.addSecs(60));

    // Due ids stay due until the caller marks them: a failed fetch loses nothing.
    EXPECT_EQ(cursor.due(rows, now), (QList<qint64> {4, 5, 3}));
    for (qint64 id : {3, 4, 5})
        cursor.markSeen(id);
    EXPECT_EQ(cursor.due(rows, now), QList<qint64>());

    // A record that goes away and comes back under its id is new.
    EXPECT_EQ(cursor.due({{2, start.addSecs(60)}}, now), QList<qint64>());
    // The call before listed row 2 alone, which dropped 3 from the seen ids. A caller that passes
    // a partial list can therefore make handled records due again.
    EXPECT_EQ(cursor.due({{3, start.addSecs(3)}}, now), (QList<qint64> {3}));
}

} // namespace
} // namespace brevane

namespace brevane {
namespace {

TEST(StreamNotificationTest, TakesTheDesktopEntryElseTheNameAndDropsMarkup)
{
    const QDateTime at(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    // Tags go before entities are decoded; in the other order &lt;there&gt; would turn into a tag
    // and vanish. Decimal and hexadecimal character references both work, giving é for 233 and A
    // for 0x41. An unknown entity and a < that opens no tag stay as they are.
    const auto made = StreamNotification::make(7, "Slack", "com.slack.Slack", "Ada Lovelace",
        "<b>are</b> you &lt;there&gt;? &amp; &#233;&#x41; &bogus; a<b", at);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->appID, "com.slack.Slack");
    EXPECT_EQ(made->title, "Ada Lovelace");
    EXPECT_EQ(made->body, QString::fromUtf8("are you <there>? & éA &bogus; a<b"));
    EXPECT_EQ(made->delivered, at);
    // Without a desktop entry the trimmed application name serves as the id, and a title with an
    // empty body is enough.
    EXPECT_EQ(StreamNotification::make(1, " Signal ", "", "x", "", at)->appID, "Signal");
    EXPECT_FALSE(StreamNotification::make(1, "", " ", "x", "y", at));
    // Emptiness is judged after the markup is removed, so a body of bare tags beside an empty
    // title gives nothing.
    EXPECT_FALSE(StreamNotification::make(1, "Slack", "", "", "<i></i>", at));
}

} // namespace
} // namespace brevane
