#include "core/shell/deep_link.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <locale.h>
#include <map>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace brevane::DeepLink {

// Readable failures: the card's fields that this door decides.
void PrintTo(const Outcome &outcome, std::ostream *os)
{
    *os << "{action " << int(outcome.action) << ", lines [" << outcome.logLines.join(u" | ").toStdString()
        << "]";
    if (const auto &card = outcome.card) {
        *os << ", card {title \"" << card->title.toStdString() << "\", message "
            << (card->message ? '"' + card->message->toStdString() + '"' : std::string("none")) << ", symbol "
            << card->symbol.toStdString() << ", duration " << card->duration << ", persistent "
            << card->persistent << ", openURL "
            << card->openURL.value_or(QStringLiteral("none")).toStdString() << ", hold "
            << int(card->holdPolicy) << ", origin " << int(card->origin) << "}";
    }
    *os << "}";
}

namespace {

using namespace Qt::StringLiterals;
using Action = Outcome::Action;

const QUuid kCardId = QUuid::fromString(u"{6f9619ff-8b86-d011-b42d-00c04fc964ff}"_s);

// The card a URL with only `title` posts: everything else at rest.
ActivityItem restingCard(const QString &title)
{
    return ActivityItem {
        .id = kCardId,
        .title = title,
        .symbol = u"bell.fill"_s,
        .duration = 6,
        .holdPolicy = HoldPolicy::lowPriority,
        .origin = CardOrigin::automation,
    };
}

Outcome card(const QString &title, const std::function<void(ActivityItem &)> &change = {},
    const QStringList &lines = {})
{
    ActivityItem item = restingCard(title);
    if (change)
        change(item);
    return {.action = Action::postCard, .card = item, .logLines = lines};
}

const Outcome kPreferences {.action = Action::openPreferences};
const Outcome kHistory {.action = Action::openHistory};
const Outcome kIgnored {};

Outcome noTitle(const QString &logged)
{
    return {.logLines = {u"Brevane deep link: no title in "_s + logged + u", nothing to post"_s}};
}

const QString kReplyIgnored =
    u"Brevane deep link: replyHandle ignored (reply requires the token'd HTTP API)"_s;
const QString kPriorityIgnored =
    u"Brevane deep link: priority ignored (piercing a Focus requires the token'd HTTP API)"_s;

TEST(DeepLink, InterpretsEachKindOfURL)
{
    const struct
    {
        const char *url;
        Outcome out;
    } rows[] = {
        // The host alone opens Preferences, in any letter case, whatever follows it.
        {"brevane://preferences", kPreferences},
        {"BREVANE://PREFERENCES", kPreferences},
        {"brevane://Preferences/pane?title=Hi", kPreferences},
        // So does the history window's.
        {"brevane://history", kHistory},
        {"Brevane://HISTORY/?title=Hi", kHistory},
        {"brevane://historyx?title=Hi", card(u"Hi"_s)},
        // Any other host, or none, posts a card.
        {"brevane://post?title=Hi", card(u"Hi"_s)},
        {"brevane://preferencesx?title=Hi", card(u"Hi"_s)},
        {"brevane:?title=Hi", card(u"Hi"_s)},
        {"brevane:preferences?title=Hi", card(u"Hi"_s)},
        // A missing or empty title posts nothing; the URL is logged fully encoded.
        {"brevane://post?title=", noTitle(u"brevane://post?title="_s)},
        {"brevane://post?title&message=m", noTitle(u"brevane://post?title&message=m"_s)},
        {"brevane://post", noTitle(u"brevane://post"_s)},
        {"brevane://post?Title=Hi", noTitle(u"brevane://post?Title=Hi"_s)},
        {"brevane://post?x=a%0Ab c#f", noTitle(u"brevane://post?x=a%0Ab%20c#f"_s)},
        // A title of spaces is a title; the last of two wins.
        {"brevane://post?title=%20%20", card(u"  "_s)},
        {"brevane://post?title=first&title=last", card(u"last"_s)},
        {"brevane://post?title=Hi&title=", noTitle(u"brevane://post?title=Hi&title="_s)},
        // What follows "#" is the fragment, not more query items.
        {"brevane://post?title=Hi#&persistent=1", card(u"Hi"_s)},
        // Duration.
        {"brevane://post?title=Hi&duration=1", card(u"Hi"_s, [](auto &c) { c.duration = 2; })},
        {"brevane://post?title=Hi&duration=999", card(u"Hi"_s, [](auto &c) { c.duration = 300; })},
        {"brevane://post?title=Hi&duration=12.5", card(u"Hi"_s, [](auto &c) { c.duration = 12.5; })},
        {"brevane://post?title=Hi&duration=long", card(u"Hi"_s)},
        {"brevane://post?title=Hi&duration=%2012", card(u"Hi"_s)},
        // Persistent: "1" or "true" in any case.
        {"brevane://post?title=Hi&persistent=TRUE", card(u"Hi"_s, [](auto &c) { c.persistent = true; })},
        {"brevane://post?title=Hi&persistent=tRuE", card(u"Hi"_s, [](auto &c) { c.persistent = true; })},
        {"brevane://post?title=Hi&persistent=1", card(u"Hi"_s, [](auto &c) { c.persistent = true; })},
        {"brevane://post?title=Hi&persistent=yes", card(u"Hi"_s)},
        {"brevane://post?title=Hi&persistent=01", card(u"Hi"_s)},
        {"brevane://post?title=Hi&persistent=%20true", card(u"Hi"_s)},
        // Message: the first non-blank of "message" and "body", as given.
        {"brevane://post?title=Hi&message=%20%20&body=The%20body",
            card(u"Hi"_s, [](auto &c) { c.message = u"The body"_s; })},
        {"brevane://post?title=Hi&body=b&message=%20m%20",
            card(u"Hi"_s, [](auto &c) { c.message = u" m "_s; })},
        {"brevane://post?title=Hi&message=%09&body=", card(u"Hi"_s)},
        // Symbol: ours and blank ones become the automation symbol; a missing one is the bell.
        {"brevane://post?title=Hi&symbol=key.fill",
            card(u"Hi"_s, [](auto &c) { c.symbol = u"terminal.fill"_s; })},
        {"brevane://post?title=Hi&symbol=", card(u"Hi"_s, [](auto &c) { c.symbol = u"terminal.fill"_s; })},
        {"brevane://post?title=Hi&symbol", card(u"Hi"_s)},
        {"brevane://post?title=Hi&symbol=%20star.fill%20",
            card(u"Hi"_s, [](auto &c) { c.symbol = u"star.fill"_s; })},
        // Open URL: only web links with a host and mail links.
        {"brevane://post?title=Hi&openURL=file:///etc/passwd", card(u"Hi"_s)},
        {"brevane://post?title=Hi&openURL=javascript:alert(1)", card(u"Hi"_s)},
        {"brevane://post?title=Hi&openURL=https:///no-host", card(u"Hi"_s)},
        {"brevane://post?title=Hi&openURL=https%3A%2F%2Fexample.com%2Fa%3Fb%3D1%26c%3D2",
            card(u"Hi"_s, [](auto &c) { c.openURL = u"https://example.com/a?b=1&c=2"_s; })},
        {"brevane://post?title=Hi&openURL=mailto:ada@example.com",
            card(u"Hi"_s, [](auto &c) { c.openURL = u"mailto:ada@example.com"_s; })},
        // Reply handle and priority are logged, in that order, and change nothing on the card.
        {"brevane://post?title=Hi&priority=urgent", card(u"Hi"_s, {}, {kPriorityIgnored})},
        {"brevane://post?priority=urgent&replyHandle=%2B15550100&title=Hi",
            card(u"Hi"_s, {}, {kReplyIgnored, kPriorityIgnored})},
        {"brevane://post?title=Hi&replyHandle=", card(u"Hi"_s, {}, {kReplyIgnored})},
        {"brevane://post?title=Hi&replyHandle", card(u"Hi"_s)},
        // A URL that is not ours is not interpreted.
        {"https://preferences", kIgnored},
        {"https://post?title=Hi", kIgnored},
        {"brevane://po rt:99999?title=Hi", kIgnored},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.url);
        EXPECT_EQ(interpret(QUrl(QString::fromUtf8(r.url)), kCardId), r.out);
    }
}

TEST(DeepLink, TitleAndMessageAreCutByCharactersAPersonSees)
{
    // "e" and a combining acute accent: one character in two UTF-16 units.
    const QString accented = u"e\u0301"_s;
    const QString encodedAccent = u"e%CC%81"_s;
    const QString flag = u"\U0001F1EB\U0001F1F7"_s;
    const QString encodedFlag = u"%F0%9F%87%AB%F0%9F%87%B7"_s;

    const QUrl url(u"brevane://post?title="_s + encodedAccent.repeated(301) + u"&message="_s
        + encodedFlag.repeated(4001));
    const Outcome out = interpret(url, kCardId);
    ASSERT_TRUE(out.card);
    EXPECT_EQ(out.card->title, accented.repeated(300));
    EXPECT_EQ(out.card->message, flag.repeated(4000));

    const QUrl atLimit(
        u"brevane://post?title="_s + encodedAccent.repeated(300) + u"&body="_s + encodedFlag.repeated(4000));
    const Outcome kept = interpret(atLimit, kCardId);
    ASSERT_TRUE(kept.card);
    EXPECT_EQ(kept.card->title, accented.repeated(300));
    EXPECT_EQ(kept.card->message, flag.repeated(4000));
}

TEST(DeepLink, OnlyWellFormedURLsOfTheSchemeAreOwn)
{
    const struct
    {
        const char *text;
        bool own;
    } rows[] = {
        {"brevane://preferences", true},
        {"BreVane://post?title=x", true},
        {"brevane:?title=x", true},
        {"https://preferences", false},
        {"brevanex://preferences", false},
        {"brevane-x://post", false},
        {"//preferences", false},
        {"preferences", false},
        {"", false},
        // Of our scheme, but they do not split into components.
        {"brevane://[::1", false},
        {"brevane://post:99999?title=x", false},
        {"brevane://po st?title=x", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(isOwn(QUrl(QString::fromUtf8(r.text))), r.own);
    }
}

TEST(DeepLink, ParsesCommandLineTextLeniently)
{
    const std::optional<QUrl> spaced = parse(u"brevane://post?title=Two words&message=100%"_s);
    ASSERT_TRUE(spaced);
    EXPECT_TRUE(isOwn(*spaced));
    const Outcome out = interpret(*spaced, kCardId);
    ASSERT_TRUE(out.card);
    EXPECT_EQ(out.card->title, u"Two words"_s);
    EXPECT_EQ(out.card->message, u"100%"_s);

    EXPECT_FALSE(parse(u"brevane://[::1"_s));
    EXPECT_FALSE(parse(u"brevane://post:99999"_s));
}

// Readable failures: QString has no printer of its own here.
std::map<std::string, std::string> readable(const QHash<QString, QString> &items)
{
    std::map<std::string, std::string> out;
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        out.emplace(it.key().toStdString(), it.value().toStdString());
    return out;
}

TEST(DeepLink, QueryItemsAreDecodedAsURLComponents)
{
    const QUrl url(u"brevane://post?plus=a+b&escapedPlus=a%2Bb&amp=%26%3D&tick=%E2%9C%93&bare&=nameless"
                   "&eq==x=y&rep=1&rep=2&empty=&%74itle=t&pct=100%25&bad=%C3&sp=%20%09"_s);
    const std::map<std::string, std::string> expected {
        {"plus", "a+b"},
        {"escapedPlus", "a+b"},
        {"amp", "&="},
        {"tick", "\u2713"},
        {"", "nameless"},
        {"eq", "=x=y"},
        {"rep", "2"},
        {"empty", ""},
        {"title", "t"},
        {"pct", "100%"},
        // A lone UTF-8 lead byte decodes to the replacement character, not to nothing.
        {"bad", "\uFFFD"},
        {"sp", " \t"},
    };
    EXPECT_EQ(readable(queryItems(url)), expected);
    EXPECT_TRUE(queryItems(QUrl(u"brevane://post"_s)).isEmpty());
    EXPECT_TRUE(queryItems(QUrl(u"brevane://post?"_s)).isEmpty());
    EXPECT_TRUE(queryItems(QUrl(u"brevane://post?&&bare"_s)).isEmpty());
}

TEST(DeepLink, DurationReadsAWholeCNumber)
{
    const struct
    {
        std::optional<QString> in;
        double out;
    } rows[] = {
        {std::nullopt, 6},
        {u""_s, 6},
        {u"45"_s, 45},
        {u"4.5"_s, 4.5},
        {u"1"_s, 2},
        {u"-7"_s, 2},
        {u"+7"_s, 7},
        {u"999"_s, 300},
        {u".5"_s, 2},
        {u"5."_s, 5},
        {u"1e2"_s, 100},
        {u"1E2"_s, 100},
        {u"0x10"_s, 16},
        {u"0X1p3"_s, 8},
        {u"inf"_s, 300},
        {u"INFINITY"_s, 300},
        {u"-inf"_s, 2},
        {u"1e999"_s, 300},
        {u"1e-999"_s, 2},
        {u"nan"_s, 6},
        {u"-NaN"_s, 6},
        {u"nan(1)"_s, 6},
        // Not a number as a whole.
        {u"soon"_s, 6},
        {u" 5"_s, 6},
        {u"\t5"_s, 6},
        {u"\n5"_s, 6},
        {u"\u00A05"_s, 6},
        {u"5 "_s, 6},
        {u"5s"_s, 6},
        {u"0x"_s, 6},
        {u"1e"_s, 6},
        {u"2,5"_s, 6},
        {u"1_000"_s, 6},
        {QString::fromUtf16(u"5\0 9", 4), 6},
        // Digits of other scripts are not C digits.
        {u"\u0665"_s, 6},
        {u"\uFF15"_s, 6},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.in ? r.in->toStdString() : std::string("<none>"));
        EXPECT_EQ(duration(r.in), r.out);
    }
}

// Builds a locale whose decimal separator is a comma into a temporary folder (LOCPATH), so that the test
// does not depend on which locales the machine has installed.
class CommaLocale
{
public:
    CommaLocale()
    {
        if (!m_dir.isValid())
            return;
        QFile source(m_dir.filePath(u"comma.src"_s));
        if (!source.open(QIODevice::WriteOnly))
            return;
        source.write("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
        source.close();
        QProcess localedef;
        // -c: the other categories are missing on purpose.
        localedef.start(u"localedef"_s,
            {u"-c"_s, u"-i"_s, source.fileName(), u"-f"_s, u"UTF-8"_s, m_dir.filePath(u"comma.UTF-8"_s)});
        if (!localedef.waitForFinished(60000))
            return;
        m_hadLocPath = qEnvironmentVariableIsSet("LOCPATH");
        m_oldLocPath = qgetenv("LOCPATH");
        qputenv("LOCPATH", QFile::encodeName(m_dir.path()));
        m_active = setlocale(LC_NUMERIC, "comma.UTF-8") != nullptr;
    }
    ~CommaLocale()
    {
        setlocale(LC_NUMERIC, "C");
        if (m_hadLocPath)
            qputenv("LOCPATH", m_oldLocPath);
        else
            qunsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale &) = delete;
    CommaLocale &operator=(const CommaLocale &) = delete;

    [[nodiscard]] bool active() const { return m_active; }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldLocPath;
    bool m_hadLocPath = false;
    bool m_active = false;
};

TEST(DeepLink, DurationIgnoresTheProcessLocale)
{
    const CommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "could not build a locale with a decimal comma (localedef)";
    // The process now reads "2,5" as a number and stops at the "." of "12.5".
    ASSERT_EQ(strtod("2,5", nullptr), 2.5);
    EXPECT_EQ(duration(u"12.5"_s), 12.5);
    EXPECT_EQ(duration(u"2,5"_s), 6);
}

} // namespace
} // namespace brevane::DeepLink
