/*
 * Loads CardView with one activity card at a time and checks which controls, texts, colours and
 * positions result, and what the controls call. Each show() installs recording actions and loads a
 * new view; find(), shows() and accessibleName() read that view, and press() emits a button's
 * click. The calls land as strings in one recorder, in order, which is how the tests see that an
 * action comes before the dismissal. The recorder is not emptied between cards, so a test either
 * clears it or expects the sum. The markup test also runs a local HTTP listener to notice any
 * image a text tries to fetch.
 */
#include "app/cards/card_presentation.h"
#include "app/surface/card_actions_object.h"
#include "core/cards/automation_card_policy.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/qml_test_engine.h"

#include <QFontMetricsF>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// What the card's controls called, in order.
struct Recorder
{
    QStringList calls;
    // The card on show: a dismissal names it, or the card it was given.
    QUuid shown;
    // Each suggestion request's completion, for the test to answer.
    std::vector<ActivityCardActions::SuggestionsCompletion> completions;
};

// The lambdas hold the recorder by reference, so it must outlive every copy of the returned
// actions. Without withSuggest the suggest action stays unset.
ActivityCardActions recordingActions(Recorder &recorder, bool withSuggest)
{
    ActivityCardActions actions;
    actions.dismiss = [&recorder](const QUuid &card) {
        // The card on show gives a bare "dismiss" and another card adds its id, so a test that
        // expects "dismiss" also checks that the right card was named.
        recorder.calls << (card == recorder.shown ? u"dismiss"_s : u"dismiss "_s + card.toString());
    };
    actions.sendReply = [&recorder](const QString &handle, const QString &text,
                            const std::optional<QString> &chat, std::optional<qint64> row) {
        // A missing chat or row is written as "-". All four values go into a single arg call,
        // which replaces the markers in one pass, so a reply text that itself holds "%3" stays as
        // it is.
        recorder.calls << QStringLiteral("sendReply %1 [%2] %3 %4")
                              .arg(handle, text, chat.value_or(QStringLiteral("-")),
                                  row ? QString::number(*row) : QStringLiteral("-"));
    };
    if (withSuggest) {
        actions.suggest = [&recorder](const ActivityItem &card,
                              const ActivityCardActions::SuggestionsCompletion &completion) {
            recorder.calls << QStringLiteral("suggest ") + card.title;
            // Kept and not called, so that the test decides when the answer arrives and what it
            // holds.
            recorder.completions.push_back(completion);
        };
    }
    actions.openURL = [&recorder](
                          const QUrl &url) { recorder.calls << QStringLiteral("openURL ") + url.toString(); };
    actions.openApp = [&recorder](
                          const QString &entry) { recorder.calls << QStringLiteral("openApp ") + entry; };
    actions.markRead = [&recorder](const EmailRef &ref) {
        recorder.calls << QStringLiteral("markRead %1").arg(ref.uid);
    };
    actions.archive = [&recorder](const EmailRef &ref) {
        recorder.calls << QStringLiteral("archive %1").arg(ref.uid);
    };
    actions.copyCode = [&recorder](
                           const QString &text) { recorder.calls << QStringLiteral("copyCode ") + text; };
    actions.timer = [&recorder](TimerCardAction action) {
        recorder.calls << QStringLiteral("timer ") + rawValue(action);
    };
    return actions;
}

class CardViewTest : public ::testing::Test
{
protected:
    // Loads a new CardView for the item and makes it the one that the finders read. The entries in
    // extra become initial properties such as showReply or queuedCount; card and actions are
    // inserted after them and replace entries of the same name. If the document does not compile,
    // m_view becomes null, so later lookups find nothing instead of reading the previous card's
    // view.
    QQuickItem *show(const ActivityItem &item, const QVariantMap &extra = {}, bool withSuggest = false)
    {
        m_actions->setActions(recordingActions(m_recorder, withSuggest));
        // Only the id of the card on show is renewed here; recorded calls and waiting completions
        // carry over from earlier cards.
        m_recorder.shown = item.id;
        QVariantMap properties = extra;
        properties.insert(QStringLiteral("card"), QVariant::fromValue(CardPresentation(item)));
        properties.insert(QStringLiteral("actions"), QVariant::fromValue(m_actions.get()));
        const QByteArray document = "import QtQuick\nimport Brevane\nCardView {}\n";
        // The engine's loader cannot report a document that does not compile.
        QQmlComponent check(&m_qml.engine());
        check.setData(document, QUrl());
        if (check.isError()) {
            ADD_FAILURE() << check.errorString().toStdString();
            return m_view = nullptr;
        }
        QQuickItem *view = m_qml.load(document, properties);
        EXPECT_NE(view, nullptr) << m_qml.errors().toStdString();
        m_view = view;
        return view;
    }

    // Through the visual tree, so that a Repeater's delegates are found too.
    static QQuickItem *findItem(QQuickItem *item, const QString &name)
    {
        // A null item is returned as it is, so a search after a failed show() ends in null without
        // a check at each caller.
        if (item == nullptr || item->objectName() == name) {
            return item;
        }
        // Depth first, in child order: with several items of one name, the first one reached wins.
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findItem(child, name)) {
                return found;
            }
        }
        return nullptr;
    }

    QQuickItem *find(const char *name) const { return findItem(m_view, QString::fromLatin1(name)); }

    // An item that was never made and one that is hidden, itself or through a parent, both count
    // as not shown. Where the difference matters, a test compares find() with null.
    bool shows(const char *name) const
    {
        QQuickItem *item = find(name);
        return item != nullptr && item->isVisible();
    }

    // Accessible.name is an attached property, which QObject::property() does not reach, so it is
    // read through QQmlProperty with the item's own QML context. The "<missing>" text keeps an
    // absent item apart from one with an empty name.
    QString accessibleName(const char *name) const
    {
        QQuickItem *item = find(name);
        if (item == nullptr) {
            return QStringLiteral("<missing>");
        }
        return QQmlProperty(item, QStringLiteral("Accessible.name"), qmlContext(item)).read().toString();
    }

    // Emits the button's clicked signal directly, without a mouse event, so hit testing is not
    // part of it. The visible and enabled checks stand in for that: a button the user could not
    // press fails here. A failed ASSERT leaves only this helper, and the calling test goes on.
    void press(const char *name)
    {
        QQuickItem *item = find(name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(item->isVisible()) << name;
        ASSERT_TRUE(item->isEnabled()) << name;
        QMetaObject::invokeMethod(item, "clicked");
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // engine goes before the actions object bound into its view, and that object goes before the
    // recorder its lambdas refer to.
    Recorder m_recorder;
    std::unique_ptr<CardActionsObject> m_actions = std::make_unique<CardActionsObject>();
    QmlTestEngine m_qml;
    QQuickItem *m_view = nullptr;
};

// Carries both a reply handle and a link, so it qualifies for two rows at once, and showReply
// decides which of them is seen.
ActivityItem textCard()
{
    return ActivityItem {.title = QStringLiteral("Ada"),
        .message = QStringLiteral("Lunch?"),
        .symbol = QStringLiteral("message.fill"),
        .replyHandle = QStringLiteral("+15550100"),
        .groupChatGUID = QStringLiteral("chat42"),
        .messageRowID = 7,
        .openURL = QStringLiteral("sms:+15550100")};
}

// Which row of controls shows for each kind of card; the first that applies wins.
TEST_F(CardViewTest, ChoosesTheBottomRowFromWhatTheCardCarries)
{
    EmailRef mail {.accountID = QStringLiteral("a1"), .uid = 42};
    struct Case
    {
        const char *what;
        ActivityItem item;
        bool showReply;
        const char *row;
    };
    // The first two cases are the same card: with showReply the handle beats the link, without it
    // the link's row takes over. The last case holds a link and a code, which settles the order
    // between those two.
    const Case cases[] = {
        {"text with handle, hovered", textCard(), true, "replySection"},
        {"text with handle, not hovered: the open button", textCard(), false, "openAndMailRow"},
        {"mail",
            ActivityItem {.title = QStringLiteral("Mail"),
                .openURL = QStringLiteral("message:%3Cx%3E"),
                .emailRef = mail},
            true, "openAndMailRow"},
        {"timer",
            ActivityItem {.title = QStringLiteral("Break"), .timerActions = {TimerCardAction::startWork}},
            true, "timerRow"},
        {"code", ActivityItem {.title = QStringLiteral("Code"), .copyText = QStringLiteral("123456")}, true,
            "copyButton"},
        {"link and code: the link wins",
            ActivityItem {.title = QStringLiteral("X"),
                .openURL = QStringLiteral("https://a.example"),
                .copyText = QStringLiteral("1")},
            true, "openAndMailRow"},
    };
    // Each case checks all four rows, so a card that shows its right row together with a second
    // one fails as well.
    const char *rows[] = {"replySection", "openAndMailRow", "timerRow", "copyButton"};
    for (const Case &c : cases) {
        show(c.item, {{QStringLiteral("showReply"), c.showReply}});
        for (const char *row : rows) {
            EXPECT_EQ(shows(row), qstrcmp(row, c.row) == 0) << c.what << ": " << row;
        }
        EXPECT_TRUE(m_view->property("acceptsPointer").toBool())
            << c.what << ": a passing card showing a control takes the pointer";
    }
    // With no handle, link, mail, timer action or code there is no row at all, and the card lets
    // the pointer through to what lies beneath.
    const ActivityItem plain {.title = QStringLiteral("Plain")};
    show(plain);
    for (const char *row : rows) {
        EXPECT_FALSE(shows(row)) << row;
    }
    EXPECT_FALSE(m_view->property("acceptsPointer").toBool());
}

TEST_F(CardViewTest, OpenLabelsAndMailButtons)
{
    struct Case
    {
        std::optional<QString> url;
        std::optional<QString> label;
        CardOrigin origin;
        const char *expected;
    };
    // With no label of its own, the card's link decides the wording: message: and https: links
    // read differently. The last two cases share one link, so the label alone makes the difference
    // there.
    const Case cases[] = {
        {QStringLiteral("message:%3Cid%3E"), std::nullopt, CardOrigin::trusted, "Open in Mail"},
        {QStringLiteral("https://mail.example/x"), std::nullopt, CardOrigin::trusted, "Open email"},
        {QStringLiteral("https://mail.example/x"), QStringLiteral("Open ticket"), CardOrigin::trusted,
            "Open ticket"},
    };
    for (const Case &c : cases) {
        show(ActivityItem {
            .title = QStringLiteral("t"), .openURL = c.url, .openLabel = c.label, .origin = c.origin});
        EXPECT_EQ(accessibleName("openButton"), QString::fromUtf8(c.expected));
        EXPECT_FALSE(shows("markReadButton"));
    }

    // An automation card ignores its own label for the policy's.
    const QString web = QStringLiteral("https://status.example.com/x");
    show(ActivityItem {.title = QStringLiteral("t"),
        .openURL = web,
        .openLabel = QStringLiteral("Trust me"),
        .origin = CardOrigin::automation});
    // The expected text comes from the policy itself, so rewording the policy does not break this
    // test; it pins only where the label comes from.
    EXPECT_EQ(accessibleName("openButton"), AutomationCardPolicy::openButtonLabel(web));
    EXPECT_TRUE(shows("automationBadge"));

    // A link nothing here opens: said in place of the button.
    show(ActivityItem {.title = QStringLiteral("Backup"),
        .unopenableURL = QStringLiteral("shortcuts://run-shortcut?name=Backup"),
        .origin = CardOrigin::automation});
    // The row must show although it has no open button, because the note that explains the link
    // sits inside it.
    EXPECT_TRUE(shows("openAndMailRow"));
    EXPECT_FALSE(shows("openButton"));
    EXPECT_TRUE(shows("unopenableNote"));
    EXPECT_EQ(find("unopenableNote")->property("text").toString(),
        QStringLiteral("No app here opens shortcuts: links, so this can't be opened here."));

    // A link that does not parse: no open button, the mail buttons still there.
    show(ActivityItem {.title = QStringLiteral("t"),
        .openURL = QStringLiteral("http://exa mple.com/%%"),
        .emailRef = EmailRef {.accountID = QStringLiteral("a1"), .uid = 42}});
    // The mail reference alone keeps the row on show here.
    EXPECT_TRUE(shows("openAndMailRow"));
    EXPECT_FALSE(shows("openButton"));
    EXPECT_TRUE(shows("markReadButton"));
    EXPECT_EQ(accessibleName("markReadButton"), QStringLiteral("Mark email as read"));
    EXPECT_EQ(accessibleName("archiveButton"),
        QStringLiteral("Archive email, moving it to your mail server's archive mailbox"));
    press("markReadButton");
    press("archiveButton");
    // The recording dismiss removes nothing, so the second button could still be pressed on the
    // same view. Each action appears before its own dismissal.
    EXPECT_EQ(m_recorder.calls, (QStringList {"markRead 42", "dismiss", "archive 42", "dismiss"}));
}

TEST_F(CardViewTest, TimerButtonsInListOrderEachThenDismisses)
{
    show(ActivityItem {.title = QStringLiteral("Break over"),
        .symbol = QStringLiteral("brevane.tomato"),
        .timerActions = {TimerCardAction::skipBreak, TimerCardAction::stop}});
    // The number in a button's name is its position in timerActions, so button 0 must be the break
    // action listed first.
    EXPECT_EQ(accessibleName("timerButton0"), QStringLiteral("Skip break"));
    EXPECT_EQ(accessibleName("timerButton1"), QStringLiteral("Stop timer"));
    // Compared with null and not through shows(): two actions make exactly two buttons, with no
    // hidden spare.
    EXPECT_EQ(find("timerButton2"), nullptr);
    press("timerButton0");
    press("timerButton1");
    EXPECT_EQ(m_recorder.calls, (QStringList {"timer skipBreak", "dismiss", "timer stop", "dismiss"}));
}

TEST_F(CardViewTest, CopyButtonAndOpenButtonActThenDismiss)
{
    show(ActivityItem {.title = QStringLiteral("Code"),
        .symbol = QStringLiteral("key.fill"),
        .copyText = QStringLiteral("482913")});
    EXPECT_EQ(accessibleName("copyButton"), QStringLiteral("Copy verification code 482913"));
    // The drawn text is the short form, while the accessible name says what kind of code is
    // copied.
    EXPECT_EQ(find("copyButton")->property("text").toString(), QStringLiteral("Copy 482913"));
    press("copyButton");
    EXPECT_EQ(m_recorder.calls, (QStringList {"copyCode 482913", "dismiss"}));

    // show() keeps the earlier calls, so without this the next comparison would still hold the
    // code's two entries.
    m_recorder.calls.clear();
    show(ActivityItem {.title = QStringLiteral("Link"), .openURL = QStringLiteral("https://a.example/p")});
    press("openButton");
    EXPECT_EQ(m_recorder.calls, (QStringList {"openURL https://a.example/p", "dismiss"}));

    // A mirrored notification's card starts the app it came from.
    m_recorder.calls.clear();
    show(ActivityItem {.title = QStringLiteral("Mia Stone"),
        .openApp = QStringLiteral("slack"),
        .openLabel = QStringLiteral("Open Slack")});
    EXPECT_EQ(accessibleName("openButton"), QStringLiteral("Open Slack"));
    // The same button serves links and apps; with openApp set and no link, the app action must be
    // the one called.
    press("openButton");
    EXPECT_EQ(m_recorder.calls, (QStringList {"openApp slack", "dismiss"}));
}

TEST_F(CardViewTest, DismissButtonBadgeAndClickThroughOfPassingCards)
{
    // Nothing to press and nothing waiting: neither the dismiss button nor the badge shows, and
    // clicks go through the card.
    show(ActivityItem {.title = QStringLiteral("Passing")}, {{QStringLiteral("queuedCount"), 0}});
    EXPECT_FALSE(shows("dismissButton"));
    EXPECT_FALSE(shows("queueBadge"));
    EXPECT_FALSE(m_view->property("acceptsPointer").toBool());

    // Being persistent is enough to bring the dismiss button, and with it the pointer, although
    // the card has no other control.
    show(ActivityItem {.title = QStringLiteral("Sticky"), .persistent = true},
        {{QStringLiteral("queuedCount"), 1}});
    EXPECT_TRUE(shows("dismissButton"));
    EXPECT_TRUE(m_view->property("acceptsPointer").toBool());
    EXPECT_EQ(accessibleName("dismissButton"), QStringLiteral("Dismiss"));
    EXPECT_EQ(accessibleName("queueBadge"), QStringLiteral("1 more card waiting"));
    // ToolTip.text is attached like Accessible.name, so it too needs the item's QML context to be
    // resolved.
    EXPECT_EQ(QQmlProperty(find("queueBadge"), QStringLiteral("ToolTip.text"), qmlContext(find("queueBadge")))
                  .read()
                  .toString(),
        QStringLiteral("1 more waiting. Dismiss this card to see the next."));
    press("dismissButton");
    EXPECT_EQ(m_recorder.calls, QStringList {"dismiss"});

    // Changed on the live view and not through a new show(), so this also proves that the badge
    // follows the property. The wording goes from the singular for 1 to the plural for 3.
    m_view->setProperty("queuedCount", 3);
    EXPECT_EQ(accessibleName("queueBadge"), QStringLiteral("3 more cards waiting"));
}

// Where the light pixels (the text) of `area` lie, left to right; an empty pair when there are none.
std::pair<int, int> inkSpan(const QImage &image, const QRect &area)
{
    // Both ends start just outside the area on the wrong side, so the first light pixel sets them
    // both. For an area from x 10 to 19 they start at 20 and 9; if no pixel is light, left stays
    // greater than right, which the return line takes as empty. The area must lie inside the
    // image.
    int left = area.right() + 1;
    int right = area.left() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // A light text on a dark sheet is assumed. Faint pixels at the edges of letters stay
            // below the threshold and do not widen the span.
            if (qGray(image.pixel(x, y)) > 110) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // The empty pair has equal ends, so a caller that asserts left < right stops on it.
    return left <= right ? std::pair(left, right) : std::pair(0, 0);
}

// A text in a right-to-left script is set flush right, title and every line
// of the message alike, the short last line of a wrapped message too; a
// left-to-right one flush left.
TEST_F(CardViewTest, TitleAndWrappedMessageFollowTheTextsDirection)
{
    const struct
    {
        const char *what;
        QString word;
        bool rightToLeft;
    } cases[] = {
        {"Hebrew", u"שלום"_s, true},
        {"Arabic", u"مرحبا"_s, true},
        {"English", u"hello"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // This first card only supplies the width of the message item, which the word count below
        // needs.
        show(ActivityItem {.title = c.word, .message = c.word});
        QQuickItem *message = find("cardMessage");
        ASSERT_NE(message, nullptr);
        // Enough words for one full line and a quarter of the next.
        QFont font;
        // Has to match the size at which the view draws the message, or the estimate of words per
        // line is off; the check for two lines would then stop the test.
        font.setPixelSize(13);
        const double wordWidth = QFontMetricsF(font).horizontalAdvance(c.word + u' ');
        const int perLine = int(message->width() / wordWidth);
        QStringList words;
        // If ten words fit on a line, this makes 10 + max(1, 2) = 12, so two words wrap. The max
        // keeps at least one word for the second line when fewer than four fit.
        for (int i = 0; i < perLine + std::max(1, perLine / 4); ++i)
            words << c.word;
        show(ActivityItem {.title = c.word, .message = words.join(u' ')});
        // The second show() made a new view, so the message must be looked up again; the earlier
        // pointer belongs to the first card.
        message = find("cardMessage");
        QQuickItem *title = find("cardTitle");
        // An ASSERT, because halving the message's height below gives the height of one line only
        // when there are exactly two.
        ASSERT_EQ(message->property("lineCount").toInt(), 2);
        const QImage shot = m_qml.window()->grabWindow();

        // Scene coordinates are used directly as pixel positions in the grabbed image, which
        // presumes a device pixel ratio of 1.
        const QRect titleArea = title->mapRectToScene(QRectF(0, 0, title->width(), title->height())).toRect();
        const QRect messageArea =
            message->mapRectToScene(QRectF(0, 0, message->width(), message->height())).toRect();
        const int lineHeight = messageArea.height() / 2;
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. For a message at y
        // 100 with height 32, bottom is 131, a line is 16 high, and the last line starts at 116.
        const QRect lastLine(
            messageArea.left(), messageArea.bottom() - lineHeight + 1, messageArea.width(), lineHeight);
        for (const auto &[line, area] : {std::pair("title", titleArea), std::pair("last line", lastLine)}) {
            const auto [left, right] = inkSpan(shot, area);
            ASSERT_LT(left, right) << line << ": no text drawn";
            // Both gaps are counted in whole pixels between the area's edge and the outermost
            // light pixel, so text that touches the edge gives 0.
            const int before = left - area.left();
            const int after = area.right() - right;
            if (c.rightToLeft) {
                EXPECT_LT(after, 4) << line << " is flush right";
                // The wide gap on the other side is needed too: a text that filled the line would
                // also touch the right edge and prove nothing about its alignment.
                EXPECT_GT(before, area.width() / 3) << line;
            } else {
                EXPECT_LT(before, 4) << line << " is flush left";
                EXPECT_GT(after, area.width() / 3) << line;
            }
        }
    }
}

TEST_F(CardViewTest, EmphasisColoursAndTheSymbolTile)
{
    struct Case
    {
        bool emphasized;
        CardFlash tint;
        QColor sheet;
        QColor accent;
    };
    // An emphasised card takes its sheet from the tint and turns its accent white. The last case
    // has a tint as well but no emphasis, and must stay black with the usual accent.
    const Case cases[] = {
        {true, CardFlash::red, QColor::fromRgbF(0.6f, 0.06f, 0.07f), Qt::white},
        {true, CardFlash::orange, QColor::fromRgbF(0.72f, 0.34f, 0.02f), Qt::white},
        {true, CardFlash::green, QColor::fromRgbF(0.07f, 0.42f, 0.18f), Qt::white},
        {false, CardFlash::green, Qt::black, QColor::fromRgbF(0.541f, 0.424f, 1.0f)},
    };
    for (const Case &c : cases) {
        // The stop action is there only to make a button, since the accent colour is read from the
        // button's tint.
        show(ActivityItem {.title = QStringLiteral("T"),
            .message = QStringLiteral("m"),
            .emphasized = c.emphasized,
            .emphasisTint = c.tint,
            .timerActions = {TimerCardAction::stop}});
        EXPECT_EQ(find("cardSheet")->property("fill").value<QColor>(), c.sheet);
        EXPECT_EQ(find("timerButton0")->property("tint").value<QColor>(), c.accent);
        EXPECT_EQ(shows("symbolTile"), !c.emphasized);
        const QColor title = find("cardTitle")->property("color").value<QColor>();
        EXPECT_EQ(title, QColor(Qt::white));
        if (c.emphasized) {
            const QColor message = find("cardMessage")->property("color").value<QColor>();
            // rgb() leaves the alpha out, so the colour is compared exactly and the opacity
            // separately, with a tolerance for its rounding.
            EXPECT_EQ(message.rgb(), QColor(Qt::white).rgb());
            EXPECT_NEAR(message.alphaF(), 0.9, 0.01);
        }
    }
}

TEST_F(CardViewTest, TextsAndTheirSpokenForms)
{
    show(ActivityItem {.title = QStringLiteral("Deploy"),
        .message = QStringLiteral("done"),
        .viaLabel = QStringLiteral("CI"),
        .origin = CardOrigin::automation});
    EXPECT_EQ(find("cardVia")->property("text").toString(), QStringLiteral("via CI"));
    // The spoken form has an order of its own: title, origin, message, then the source, worded
    // "Arrived in" where the drawn line says "via".
    EXPECT_EQ(accessibleName("cardTexts"),
        QStringLiteral("Deploy, Posted by an automation on this computer, done, Arrived in CI"));

    // A message of nine lines shows eight, the last cut short.
    show(ActivityItem {
        .title = QStringLiteral("Long"), .message = QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9")});
    // Eight lines alone would also fit a message that really has eight; the truncated flag shows
    // that the ninth was cut.
    EXPECT_EQ(find("cardMessage")->property("lineCount").toInt(), 8);
    EXPECT_TRUE(find("cardMessage")->property("truncated").toBool());

    // Empty texts draw no line.
    show(ActivityItem {.title = QStringLiteral("Only"), .message = QString(), .viaLabel = QString()});
    EXPECT_FALSE(shows("cardMessage"));
    EXPECT_FALSE(shows("cardVia"));
    EXPECT_FALSE(shows("automationBadge"));
    // Parts without text are left out of the spoken form as well, so no stray commas follow the
    // title.
    EXPECT_EQ(accessibleName("cardTexts"), QStringLiteral("Only"));
}

// A listener on loopback that notes the request line of every connection made to it.
class LoopbackListener
{
public:
    // Port 0 lets the system choose a free port, which imageURL() reads back, so the server must
    // be listening before any address is built.
    LoopbackListener()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0)) << m_server.errorString().toStdString();
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal may stand for several waiting connections, so all of them are taken here.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // readyRead can come before the first line is complete and again for the
                    // headers that follow. Waiting for a whole line and then marking the socket
                    // gives exactly one entry for each connection that sends a line.
                    if (socket->property("seen").toBool() || !socket->canReadLine())
                        return;
                    socket->setProperty("seen", true);
                    // No answer is written back; the request line alone shows that a fetch was
                    // started.
                    m_requests << QString::fromLatin1(socket->readLine()).trimmed();
                });
            }
        });
    }

    [[nodiscard]] QString imageURL(const QString &name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2.gif").arg(m_server.serverPort()).arg(name);
    }
    [[nodiscard]] const QStringList &requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QStringList m_requests;
};

// Through the visual tree: every Text item under `item`.
void collectTexts(QQuickItem *item, QList<QQuickItem *> &texts)
{
    // The C++ class behind QML's Text is private to Qt Quick, so it is matched by name. inherits()
    // accepts types derived from it too.
    if (item->inherits("QQuickText"))
        texts << item;
    for (QQuickItem *child : item->childItems())
        collectTexts(child, texts);
}

// Texts from outside (a brevane:// link, a script, an agent, the AI model) may hold markup. Any web
// page can open such a link, so markup must show as the characters it is and never fetch anything.
TEST_F(CardViewTest, TextsFromOutsideShowAsWrittenAndFetchNothing)
{
    LoopbackListener listener;
    // The place name goes in twice, as visible text and as the image's file name. A stray request
    // for /title.gif therefore tells which text was treated as markup.
    const auto markup = [&](const QString &where) {
        return QStringLiteral("<font color=red size=7>%1</font><img src=\"%2\"> <b>&amp;</b>")
            .arg(where, listener.imageURL(where));
    };
    struct Scene
    {
        const char *what;
        ActivityItem item;
        bool showReply;
        // Markup the AI model answers a suggestion request with, when not empty.
        QString chip;
        QStringList shown;
    };
    // Three scenes are needed because a card shows a single bottom row: the open label, the copy
    // button and the reply section cannot be on view together.
    const Scene scenes[] = {
        {"title, message, via and open label",
            ActivityItem {.title = markup(u"title"_s),
                .message = markup(u"message"_s),
                .openURL = u"https://a.example"_s,
                .openLabel = markup(u"open"_s),
                .viaLabel = markup(u"via"_s)},
            false, {},
            {markup(u"title"_s), markup(u"message"_s), markup(u"open"_s), u"via "_s + markup(u"via"_s)}},
        {"a code to copy", ActivityItem {.title = u"Code"_s, .copyText = markup(u"code"_s)}, true, {},
            {u"Copy "_s + markup(u"code"_s)}},
        {"a suggestion chip",
            ActivityItem {.title = u"Ada"_s, .message = u"Lunch?"_s, .replyHandle = u"+15550100"_s}, true,
            markup(u"chip"_s), {markup(u"chip"_s)}},
    };
    // Counts the control texts so far. Requests add up over the scenes and each control makes one,
    // so this is also the total expected: in the third scene, a fourth request can only come from
    // a card.
    int round = 0;
    for (const Scene &scene : scenes) {
        SCOPED_TRACE(scene.what);
        ASSERT_NE(show(scene.item, {{u"showReply"_s, scene.showReply}}, !scene.chip.isEmpty()), nullptr);
        if (!scene.chip.isEmpty()) {
            press("suggestButton");
            // One press, one request. The list is emptied after the answer because the recorder
            // lives on into later scenes.
            ASSERT_EQ(m_recorder.completions.size(), 1u);
            m_recorder.completions.front()({scene.chip});
            m_recorder.completions.clear();
        }

        // Each text is shown as the very characters it holds.
        QList<QQuickItem *> texts;
        collectTexts(m_view, texts);
        QStringList shown;
        for (QQuickItem *text : texts) {
            // The text property gives back the string that was set, however it is drawn, so the
            // format has to be checked as well.
            const QString value = text->property("text").toString();
            if (!value.contains(u"<img"_s))
                continue;
            shown << value;
            EXPECT_EQ(text->property("textFormat").toInt(), 0) << "Text.PlainText: " << value.toStdString();
        }
        // Without this, a view that showed none of the texts would pass, since the loop above
        // would have had nothing to check.
        for (const QString &expected : scene.shown)
            EXPECT_TRUE(shown.contains(expected)) << expected.toStdString();

        // Markup in a text left rich would be fetched by now: a rich text beside the view, in the same
        // engine and window, loads its image through the same loader after the view's own.
        const QString control = u"control%1"_s.arg(++round);
        QQmlComponent component(&m_qml.engine());
        component.setData("import QtQuick\nText {}\n", QUrl());
        // Text detects its format by default, so this markup is taken as rich text and its image
        // is requested.
        auto *rich =
            qobject_cast<QQuickItem *>(component.createWithInitialProperties({{u"text"_s, markup(control)}}));
        ASSERT_NE(rich, nullptr);
        // The two parents do different work: the QObject parent owns the item and deletes it with
        // the window, while the parent item puts it into the scene.
        rich->setParent(m_qml.window());
        rich->setParentItem(m_qml.window()->contentItem());
        const auto fetched = [&](const QString &name) {
            return listener.requests().contains(u"GET /%1.gif HTTP/1.1"_s.arg(name));
        };
        // The long limit is spent only on a failure; the wait ends as soon as the control's
        // request arrives.
        ASSERT_TRUE(waitUntil([&] { return fetched(control); }, 20000))
            << listener.requests().join(u", "_s).toStdString();
        // A fetch the view started would be on its way beside the control's: give it a moment to arrive.
        EXPECT_FALSE(waitUntil([&] { return listener.requests().size() > round; }, 300))
            << listener.requests().join(u", "_s).toStdString();
    }
}

TEST_F(CardViewTest, SpacerUnderTheNotchAndFloatingCorners)
{
    show(ActivityItem {.title = QStringLiteral("T")},
        {{QStringLiteral("menuBarHeight"), 33.0}, {QStringLiteral("floating"), false}});
    // Attached to the bar, the sheet starts one unit above the bar's lower edge, 33 - 1 = 32, with
    // square top corners. Floating, it ignores the bar's height and rounds them.
    EXPECT_EQ(find("cardSheet")->y(), 32.0);
    EXPECT_EQ(find("cardSheet")->property("topRadius").toDouble(), 0.0);
    show(ActivityItem {.title = QStringLiteral("T")},
        {{QStringLiteral("menuBarHeight"), 33.0}, {QStringLiteral("floating"), true}});
    EXPECT_EQ(find("cardSheet")->y(), 0.0);
    EXPECT_EQ(find("cardSheet")->property("topRadius").toDouble(), 22.0);
    EXPECT_GT(m_view->implicitHeight(), 0.0);
}

} // namespace
} // namespace brevane
