/*
 * Loads a real CardView in a QML test engine and checks how its reply section behaves. The
 * fixture's load() wires recording lambdas into a CardActionsObject, hands that and a card to the
 * view, and looks up the items by object name. Tests then set the field's text, invoke signals on
 * the items, and compare the log in calls with the expected strings. Suggestion requests stay open
 * in completions until a test answers them, so the waiting state and late answers can be checked
 * without timing. load() has to run before any helper that reads view or field.
 */
#include "app/cards/card_presentation.h"
#include "app/surface/card_actions_object.h"
#include "tests/fakes/qml_test_engine.h"

#include <QQmlComponent>
#include <QQuickItem>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// A card view showing a text card's reply section, with actions that record
// what they are given and keep the suggestion completions for the test to answer.
class ReplyFieldTest : public ::testing::Test
{
protected:
    // Builds the view from card as it is at this moment, so a test that needs another card changes
    // it first. It returns void because the ASSERT macros leave the function with a plain return.
    void load(bool withSuggest)
    {
        ActivityCardActions recording;
        // The card's own id is logged as plain "dismiss"; any other id is appended, so dismissing
        // the wrong card breaks the comparison.
        recording.dismiss = [this](const QUuid &id) {
            calls << (id == card.id ? QStringLiteral("dismiss") : QStringLiteral("dismiss ") + id.toString());
        };
        recording.sendReply = [this](const QString &handle, const QString &text,
                                  const std::optional<QString> &chat, std::optional<qint64> row) {
            // An absent chat or row is logged as "-". For the fixture's card and the text "ok" the
            // entry is "sendReply +15550100 [ok] chat42 7"; the brackets make stray spaces around
            // the text visible.
            calls << QStringLiteral("sendReply %1 [%2] %3 %4")
                         .arg(handle, text, chat.value_or(QStringLiteral("-")),
                             row ? QString::number(*row) : QStringLiteral("-"));
        };
        if (withSuggest) {
            // The parameter card hides the fixture's member, so the logged message is that of the
            // item the view's request carried.
            recording.suggest = [this](const ActivityItem &card,
                                    ActivityCardActions::SuggestionsCompletion completion) {
                calls << QStringLiteral("suggest ") + card.message.value_or(QString());
                completions.push_back(std::move(completion));
            };
        }
        actions->setActions(std::move(recording));
        const QByteArray document = "import QtQuick\nimport Brevane\nCardView {}\n";
        // Compiled once on its own first, so an error in the document or its imports is reported
        // before any properties are involved.
        QQmlComponent check(&qml.engine());
        check.setData(document, QUrl());
        ASSERT_FALSE(check.isError()) << check.errorString().toStdString();
        view = qml.load(document,
            {{QStringLiteral("card"), QVariant::fromValue(CardPresentation(card))},
                {QStringLiteral("actions"), QVariant::fromValue(actions.get())},
                {QStringLiteral("showReply"), true}});
        ASSERT_NE(view, nullptr) << qml.errors().toStdString();
        section = view->findChild<QQuickItem *>(QStringLiteral("replySection"));
        field = view->findChild<QQuickItem *>(QStringLiteral("replyField"));
        ASSERT_NE(section, nullptr);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(section->isVisible());
    }

    QQuickItem *item(const QString &name) const { return view->findChild<QQuickItem *>(name); }
    bool shows(const QString &name) const { return item(name) != nullptr && item(name)->isVisible(); }
    QString text() const { return field->property("text").toString(); }
    void type(const QString &text) { field->setProperty("text", text); }
    // Emits the signal directly, with no key event, so it reaches the handler even when the field
    // is disabled or blank. Tests that expect nothing to be sent therefore exercise the handler's
    // own check.
    void pressReturn() { QMetaObject::invokeMethod(field, "accepted"); }
    void press(const QString &name)
    {
        QQuickItem *button = item(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        // Invoking clicked would work on a disabled button too, so the state a user depends on is
        // asserted first.
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QMetaObject::invokeMethod(button, "clicked");
    }
    // The texts of the chips on screen, in order.
    QStringList chips() const
    {
        QStringList texts;
        // Stops at the first index that is missing or hidden; a visible chip after such a gap
        // would not be listed.
        for (int i = 0; chip(i) != nullptr && chip(i)->isVisible(); ++i) {
            texts << chip(i)->property("text").toString();
        }
        return texts;
    }
    // Chips are Repeater delegates: searched through the visual tree.
    QQuickItem *chip(int index) const
    {
        // A depth-first walk over childItems(), since findChild follows QObject parents, which
        // need not lead to delegates. It is a std::function because the lambda calls itself.
        std::function<QQuickItem *(QQuickItem *)> search = [&](QQuickItem *at) -> QQuickItem * {
            if (at->objectName() == QStringLiteral("suggestionChip%1").arg(index)) {
                return at;
            }
            for (QQuickItem *child : at->childItems()) {
                if (QQuickItem *found = search(child)) {
                    return found;
                }
            }
            return nullptr;
        };
        return search(view);
    }

    ActivityItem card {.title = QStringLiteral("Ada"),
        .message = QStringLiteral("Lunch?"),
        .symbol = QStringLiteral("message.fill"),
        .replyHandle = QStringLiteral("+15550100"),
        .groupChatGUID = QStringLiteral("chat42"),
        .messageRowID = 7};
    QStringList calls;
    std::vector<ActivityCardActions::SuggestionsCompletion> completions;
    // Declared before qml, so it is destroyed after the engine whose view was given a pointer to
    // it.
    std::unique_ptr<CardActionsObject> actions = std::make_unique<CardActionsObject>();
    QmlTestEngine qml;
    QQuickItem *view = nullptr;
    QQuickItem *section = nullptr;
    QQuickItem *field = nullptr;
};

TEST_F(ReplyFieldTest, SendHandsOnTheTrimmedTextThenClearsAndDismisses)
{
    load(false);
    EXPECT_EQ(field->property("placeholderText").toString(), QStringLiteral("Reply…"));
    type(QStringLiteral("  on my way  "));
    pressReturn();
    EXPECT_EQ(calls, (QStringList {"sendReply +15550100 [on my way] chat42 7", "dismiss"}));
    EXPECT_EQ(text(), QString());
}

TEST_F(ReplyFieldTest, BlankTextSendsNothing)
{
    load(false);
    struct Case
    {
        const char *text;
        bool sendEnabled;
    };
    // Line breaks light the button (its test trims spaces and tabs only), yet Send does nothing.
    const Case cases[] = {{"", false}, {" \t ", false}, {"\n\n", true}, {"ok", true}};
    for (const Case &c : cases) {
        type(QString::fromUtf8(c.text));
        EXPECT_EQ(item(QStringLiteral("sendButton"))->isEnabled(), c.sendEnabled) << c.text;
        pressReturn();
    }
    // The log gathers all four cases, so this single pair shows that the three blank ones sent and
    // dismissed nothing.
    EXPECT_EQ(calls, (QStringList {"sendReply +15550100 [ok] chat42 7", "dismiss"}));
}

TEST_F(ReplyFieldTest, WithoutAWayToSendTheFieldSaysWhy)
{
    load(false);
    actions->setReplyUnavailableReason(QStringLiteral("No phone is connected through KDE Connect."));
    EXPECT_EQ(field->property("placeholderText").toString(),
        QStringLiteral("No phone is connected through KDE Connect."));
    EXPECT_FALSE(field->isEnabled());
    // Setting the property works on a disabled field as well; this text stays there and is what
    // goes out once the reason is cleared below.
    type(QStringLiteral("on my way"));
    EXPECT_FALSE(item(QStringLiteral("sendButton"))->isEnabled());
    pressReturn();
    EXPECT_TRUE(calls.isEmpty());

    actions->setReplyUnavailableReason(QString());
    EXPECT_EQ(field->property("placeholderText").toString(), QStringLiteral("Reply…"));
    EXPECT_TRUE(field->isEnabled());
    pressReturn();
    EXPECT_EQ(calls, (QStringList {"sendReply +15550100 [on my way] chat42 7", "dismiss"}));
}

TEST_F(ReplyFieldTest, NoSuggestionButtonWithoutTheAction)
{
    load(false);
    EXPECT_FALSE(shows(QStringLiteral("suggestButton")));
    EXPECT_TRUE(shows(QStringLiteral("sendButton")));
}

TEST_F(ReplyFieldTest, SuggestionsShowAsChipsThatFillTheField)
{
    load(true);
    ASSERT_TRUE(shows(QStringLiteral("suggestButton")));
    type(QStringLiteral("typed"));
    press(QStringLiteral("suggestButton"));
    EXPECT_EQ(calls, QStringList {"suggest Lunch?"});
    EXPECT_TRUE(shows(QStringLiteral("suggestingText")));
    EXPECT_FALSE(item(QStringLiteral("suggestButton"))->isEnabled());

    ASSERT_EQ(completions.size(), 1u);
    completions[0]({QStringLiteral("Sure"), QStringLiteral("Can't today"), QStringLiteral("Later?")});
    EXPECT_FALSE(shows(QStringLiteral("suggestingText")));
    EXPECT_EQ(chips(), (QStringList {"Sure", "Can't today", "Later?"}));

    QMetaObject::invokeMethod(chip(1), "clicked");
    EXPECT_EQ(text(), QStringLiteral("Can't today"));
    // Choosing a chip replaces the typed text but leaves the chips up, so another can be chosen.
    EXPECT_EQ(chips().size(), 3);

    // Asking again clears the chips until the new answer; an empty answer only ends the waiting.
    press(QStringLiteral("suggestButton"));
    EXPECT_TRUE(chips().isEmpty());
    // The second request pushed its own completion, hence index 1.
    completions[1]({});
    EXPECT_FALSE(shows(QStringLiteral("suggestingText")));
    EXPECT_TRUE(chips().isEmpty());
}

TEST_F(ReplyFieldTest, ANewCardDropsTheAnswerForThePreviousOne)
{
    load(true);
    type(QStringLiteral("draft"));
    press(QStringLiteral("suggestButton"));
    ActivityItem next = card;
    // The copy gets a new id, which makes it a different card and not an update of the first.
    next.id = QUuid::createUuid();
    next.message = QStringLiteral("Still on?");
    view->setProperty("card", QVariant::fromValue(CardPresentation(next)));
    EXPECT_EQ(text(), QString());
    EXPECT_FALSE(shows(QStringLiteral("suggestingText")));

    // This completion belongs to the first card's request; answered after the switch, it must not
    // put chips on the new card.
    completions[0]({QStringLiteral("Late answer")});
    EXPECT_TRUE(chips().isEmpty());
    EXPECT_TRUE(item(QStringLiteral("suggestButton"))->isEnabled());
}

// A reply that did not send comes back on a card of its own with the text in its field, ready to
// send again: on a view made for it, and on a view that showed another card before.
TEST_F(ReplyFieldTest, AReplyThatDidNotSendIsBackInTheField)
{
    // Set before load(), which builds the presentation from card.
    card.replyDraft = QStringLiteral("on my way");
    load(false);
    EXPECT_EQ(text(), QStringLiteral("on my way"));
    pressReturn();
    EXPECT_EQ(calls, (QStringList {"sendReply +15550100 [on my way] chat42 7", "dismiss"}));

    ActivityItem next = card;
    next.id = QUuid::createUuid();
    next.replyDraft = QStringLiteral("see you at 8");
    view->setProperty("card", QVariant::fromValue(CardPresentation(next)));
    EXPECT_EQ(text(), QStringLiteral("see you at 8"));
    next.id = QUuid::createUuid();
    // With no draft, the field must end up empty and not keep the previous card's "see you at 8".
    next.replyDraft.reset();
    view->setProperty("card", QVariant::fromValue(CardPresentation(next)));
    EXPECT_EQ(text(), QString());
}

} // namespace
} // namespace brevane
