/*
 * Drives the actions behind a card's buttons and checks what each one does to the card model, the
 * notifications, the AI request, the phone link, the URL opener and the clipboard. The fixture
 * builds real model, store, reply and desktop objects over fakes, and actions() wires a set of
 * callbacks to them. Time moves through the manual scheduler and deferred work runs when the main
 * queue is drained, so a test can look at the state before and after each step. Several tests keep
 * a built set while they change settings, install a hook or destroy the objects behind it, to pin
 * down what is read at build time and what at press time.
 */
#include "app/base/keychain.h"
#include "app/cards/activity_model.h"
#include "app/messages/ai_store.h"
#include "app/messages/phone_text_watcher.h"
#include "app/messages/reply_sender.h"
#include "app/surface/activity_card_actions.h"
#include "app/surface/card_desktop.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/fake_phone_link.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/http_stub.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/recording_clipboard.h"
#include "tests/fakes/recording_url_opener.h"
#include "tests/fakes/temp_home.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

#include <gtest/gtest.h>

// Readable failures: texts as texts, not as arrays of UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace brevane {
namespace {

// The standard actions over a real card model on a manual clock, a real AI
// store (with a fake secret store) and the recording desktop layers.
class ActivityCardActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = std::make_unique<ActivityModel>(scheduler);
        aiStore = std::make_unique<AIStore>(notifications, keychain, std::weak_ptr<UserAlerts> {});
    }
    void TearDown() override
    {
        // The hook calls through replies, so it is cleared before replies is destroyed; the model
        // may already be gone, because one test resets it. replies holds a raw pointer to phone
        // and therefore goes first. The drain comes last and runs what these objects left on the
        // main queue while the rest of the fixture still exists.
        if (model)
            model->sendReply = {};
        replies.reset();
        phone.reset();
        drainMainQueue();
    }

    // Complete AI settings pointing at `baseURL`, saved so the key is bound to it.
    void configureAI(const QString &baseURL)
    {
        aiStore->setEnabled(true);
        aiStore->setBaseURL(baseURL);
        aiStore->setModel("model-1");
        aiStore->setApiKey("sk-test");
        ASSERT_TRUE(aiStore->save());
        ASSERT_TRUE(aiStore->config().isConfigured());
    }

    // Replies through a connected phone that takes them or refuses them with `refusal`; a taken
    // reply counts as sent once the phone shows it (confirm()).
    void replyTool(const std::optional<QString> &refusal)
    {
        // The link is connected and its refusal set before the watcher starts, so the phone is in
        // its final state when the first reply is sent.
        link.connectPhone();
        if (refusal)
            link.sendError = PhoneSendError {.kind = PhoneSendError::Kind::refused, .detail = *refusal};
        phone = std::make_unique<PhoneTextWatcher>(link, scheduler,
            std::make_unique<SerialQueue>("com.brevane.phone"), home.path() + "/threads.json",
            PhoneTextWatcher::Callbacks {});
        phone->start();
        replies = std::make_unique<ReplySender>(phone.get(), scheduler);
        // The hook looks up replies through the fixture at each call instead of owning it, which
        // is why TearDown has to clear it first.
        model->sendReply = [this](const QString &handle, const QString &text,
                               const std::optional<QString> &groupChatGUID,
                               std::optional<qint64> messageRowID, ActivityModel::ReplyFailure onFailure) {
            replies->send(handle, text, groupChatGUID, messageRowID, std::move(onFailure));
        };
    }

    // The failure card of a refused reply is posted from the main queue, so tests call this before
    // they look for it.
    void finishReplies() { drainMainQueue(); }

    // Builds a new set at each call, so whether suggest is present follows the settings at that
    // moment. A test about later changes must keep the returned value.
    [[nodiscard]] ActivityCardActions actions()
    {
        return ActivityCardActions::standard(*model, *aiStore, desktop.get());
    }

    // Members are destroyed in reverse order, so each one is declared after what it borrows: the
    // model after the scheduler, the store after notifications and keychain, phone after link and
    // home, and desktop after opener and clipboard.
    TempHome home;
    LogCapture log;
    ManualScheduler scheduler;
    std::unique_ptr<ActivityModel> model;
    NotificationCenter notifications;
    Keychain keychain {std::make_shared<FakeSecretStore>()};
    std::unique_ptr<AIStore> aiStore;
    FakePhoneLink link;
    std::unique_ptr<PhoneTextWatcher> phone;
    std::unique_ptr<ReplySender> replies;
    RecordingUrlOpener opener;
    RecordingClipboard clipboard;
    std::unique_ptr<CardDesktop> desktop = std::make_unique<CardDesktop>(opener, clipboard);
};

TEST_F(ActivityCardActionsTest, MailButtonsPostTheirNotificationWithUidAndAccount)
{
    struct Row
    {
        const char *name;
        std::function<void(const ActivityCardActions &, const EmailRef &)> press;
    };
    const Row rows[] = {
        {"BrevaneEmailMarkRead", [](const ActivityCardActions &a, const EmailRef &ref) { a.markRead(ref); }},
        {"BrevaneEmailArchive", [](const ActivityCardActions &a, const EmailRef &ref) { a.archive(ref); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QList<QPair<QString, QVariantMap>> posts;
        std::vector<ObservationToken> tokens;
        // Both names are observed for each row, so a button that posts the other notification, or
        // both, fails the count or the name check.
        for (const char *name : {"BrevaneEmailMarkRead", "BrevaneEmailArchive"}) {
            tokens.push_back(notifications.observe(name, nullptr, [&posts, name](const QVariantMap &info) {
                posts.append({name, info});
            }));
        }
        row.press(actions(), EmailRef {.accountID = "a1", .uid = 42});
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(posts[0].first, row.name);
        const QVariantMap &info = posts[0].second;
        // A QVariantMap returns its keys sorted, so the order of insertion doesn't matter, and an
        // extra key would fail here.
        EXPECT_EQ(info.keys(), (QStringList {"accountID", "uid"}));
        // The stored type is checked on its own because toLongLong() would also convert an int or
        // the string "42".
        EXPECT_EQ(info.value("uid").typeId(), QMetaType::LongLong);
        EXPECT_EQ(info.value("uid").toLongLong(), 42);
        EXPECT_EQ(info.value("accountID").typeId(), QMetaType::QString);
        EXPECT_EQ(info.value("accountID").toString(), "a1");
    }
}

TEST_F(ActivityCardActionsTest, FailedReplyComesBackAsAnOrangeCardThatShowsEvenWhenSilent)
{
    // Silent triage would be a reason to keep a card back; the failure card has HoldPolicy::never,
    // so it must become current and leave heldCount() at 0.
    model->triageMode = [] { return TriageMode::silent; };
    replyTool(QString("No such method"));
    actions().sendReply("+15550100", "on my way", QString("sms;-;phone1/4"), std::nullopt);
    EXPECT_FALSE(model->hasCurrent()) << "the reply is sent in the background";
    finishReplies();

    ASSERT_TRUE(model->hasCurrent());
    const ActivityItem &card = *model->current();
    // The id is made at run time, so it is checked here and then copied into the expected card;
    // the comparison below is then about the other fields.
    EXPECT_FALSE(card.id.isNull());
    // What was typed comes back in a reply field to the same conversation, and stays until the
    // person dismisses it.
    EXPECT_EQ(card,
        (ActivityItem {
            .id = card.id,
            .title = "That reply didn't send",
            .message = QString("KDE Connect refused the reply: No such method"),
            .symbol = "exclamationmark.bubble.fill",
            .duration = 10,
            .persistent = true,
            .replyHandle = QString("+15550100"),
            .groupChatGUID = QString("sms;-;phone1/4"),
            .replyDraft = QString("on my way"),
            .holdPolicy = HoldPolicy::never,
            .emphasized = true,
            .origin = CardOrigin::trusted,
            .emphasisTint = CardFlash::orange,
        }));
    EXPECT_EQ(model->heldCount(), 0);

    // 60 seconds is well past the card's duration of 10, so what keeps it up is persistent.
    scheduler.advance(60);
    EXPECT_TRUE(model->hasCurrent());
}

TEST_F(ActivityCardActionsTest, SuccessfulReplyPostsNothing)
{
    replyTool(std::nullopt);
    actions().sendReply("+15550100", "on my way", std::nullopt, std::nullopt);
    // The phone reports the message as sent, with the same text and address and the clock's
    // current time. This is what confirms the reply; being accepted by the link is not enough.
    link.emitMessage(PhoneMessage {.body = "on my way",
        .addresses = {"+15550100"},
        .date = scheduler.now().toMSecsSinceEpoch(),
        .type = int(PhoneMessage::Type::sent),
        .threadID = 3});
    // One second past the confirmation window: a reply still unconfirmed would have been given up
    // by now, so the missing card proves the match.
    scheduler.advance(ReplySender::kConfirmSeconds + 1);
    finishReplies();
    EXPECT_FALSE(model->hasCurrent());
    EXPECT_EQ(model->heldCount(), 0);
}

TEST_F(ActivityCardActionsTest, SuggestionButtonExistsOnlyWithCompleteSettingsWhenBuilt)
{
    // suggest is an empty function when the settings are incomplete, and that converts to false.
    EXPECT_FALSE(actions().suggest) << "nothing configured";
    configureAI("https://api.example.com/v1");
    EXPECT_TRUE(actions().suggest);
    aiStore->setBaseURL("http://api.example.com/v1");
    EXPECT_FALSE(actions().suggest) << "plain http to a remote host";
    // Back to the accepted address, so that the switch is the setting under test.
    aiStore->setBaseURL("https://api.example.com/v1");
    aiStore->setEnabled(false);
    EXPECT_FALSE(actions().suggest);
}

TEST_F(ActivityCardActionsTest, SuggestionsReadTheSettingsAgainWhenAsked)
{
    configureAI("https://api.example.com/v1");
    const ActivityCardActions built = actions();
    ASSERT_TRUE(built.suggest);
    aiStore->setEnabled(false);
    int calls = 0;
    // Starts non-empty so that an empty result can be told from a callback that never wrote to it.
    QStringList lines {"untouched"};
    built.suggest(
        ActivityItem {.title = "Ana", .message = QString("lunch?")}, [&](const QStringList &result) {
            ++calls;
            lines = result;
        });
    EXPECT_EQ(calls, 1) << "at once, before suggest returned";
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(ActivityCardActionsTest, SuggestionsAskAboutTheCardsTextFromItsTitle)
{
    HttpStub stub;
    // The model's answer is one numbered text; the numbers are stripped and each line becomes a
    // suggestion, so "1. Yes" arrives as "Yes".
    const QJsonObject reply {{"choices",
        QJsonArray {QJsonObject {{"message", QJsonObject {{"content", "1. Yes\n2. No\n3. Maybe"}}}}}}};
    stub.respondWith(HttpStub::json(QJsonDocument(reply).toJson()));
    configureAI(stub.origin() + "/v1");

    int calls = 0;
    QStringList lines;
    // The set of actions is a temporary that ends with this statement, so the request has to
    // finish without it.
    actions().suggest(ActivityItem {.title = "Ana"}, [&](const QStringList &result) {
        ++calls;
        lines = result;
    });
    // With usable settings the answer comes later, unlike the immediate empty answer when AI is
    // switched off.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(lines, (QStringList {"Yes", "No", "Maybe"}));
    ASSERT_EQ(stub.requests().size(), 1);
    EXPECT_EQ(stub.requests()[0].header("Authorization"), "Bearer sk-test");
    const QJsonArray messages =
        QJsonDocument::fromJson(stub.requests()[0].body).object().value("messages").toArray();
    EXPECT_EQ(messages.at(1).toObject().value("content").toString(),
        "Incoming message from Ana:\n\n\nWrite 3 replies I could send.")
        << "a card without a message asks about the empty text";
}

TEST_F(ActivityCardActionsTest, DismissWaitsForTheNextTurnOfTheMainQueue)
{
    // The clock isn't advanced here, so the duration of 8 can't run out and the dismissal is what
    // removes the card.
    model->post(ActivityItem {.title = "Ana", .duration = 8});
    ASSERT_TRUE(model->hasCurrent());
    actions().dismiss(model->current()->id);
    EXPECT_TRUE(model->hasCurrent());
    drainMainQueue();
    EXPECT_FALSE(model->hasCurrent());
}

TEST_F(ActivityCardActionsTest, TimerButtonsGoToTheHookInstalledWhenPressed)
{
    // Built before any hook exists. The hook is looked up at each press, and the early skipBreak
    // is dropped, not kept for the hook installed later.
    const ActivityCardActions built = actions();
    built.timer(TimerCardAction::skipBreak); // no hook: nothing happens

    QList<TimerCardAction> pressed;
    model->onTimerAction = [&pressed](TimerCardAction action) { pressed << action; };
    built.timer(TimerCardAction::startWork);
    built.timer(TimerCardAction::stop);
    EXPECT_EQ(pressed, (QList<TimerCardAction> {TimerCardAction::startWork, TimerCardAction::stop}));
}

TEST_F(ActivityCardActionsTest, OpenAndCopyGoToTheDesktopLayers)
{
    const ActivityCardActions built = actions();
    built.openURL(QUrl("https://meet.example.com/abc"));
    built.copyCode("481516");
    built.copyCode("2342");
    EXPECT_EQ(opener.opened(), QList<QUrl> {QUrl("https://meet.example.com/abc")});
    EXPECT_EQ(clipboard.texts(), (QStringList {"481516", "2342"}));

    // A local program is never opened, also not from a card.
    QTemporaryDir dir;
    const QString program = dir.filePath("run");
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The execute permission makes this a file that could be run; the count below stays at 1, from
    // the https link.
    ASSERT_TRUE(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    built.openURL(QUrl::fromLocalFile(program));
    EXPECT_EQ(opener.opened().size(), 1);
}

TEST_F(ActivityCardActionsTest, ActionsOutlivingTheirModelsDoNothing)
{
    configureAI("https://api.example.com/v1");
    // A refusing phone is set up so that a reply that still got through would try to report its
    // failure to the destroyed model.
    replyTool(QString("refused"));
    const ActivityCardActions built = actions();
    model->onTimerAction = [](TimerCardAction) { FAIL() << "the model is gone"; };
    model.reset();
    aiStore.reset();
    desktop.reset();

    built.dismiss(QUuid::createUuid());
    built.timer(TimerCardAction::stop);
    built.sendReply("+15550100", "hi", std::nullopt, std::nullopt);
    // suggest still answers exactly once, with an empty list, so a caller waiting for suggestions
    // isn't left hanging.
    int calls = 0;
    built.suggest(ActivityItem {.title = "Ana"}, [&calls](const QStringList &lines) {
        ++calls;
        EXPECT_TRUE(lines.isEmpty());
    });
    EXPECT_EQ(calls, 1);
    built.openURL(QUrl("https://meet.example.com/abc"));
    built.copyCode("481516");
    EXPECT_TRUE(opener.opened().isEmpty());
    EXPECT_TRUE(clipboard.texts().isEmpty());
    // Runs whatever the calls above may have queued, so that late work touching the destroyed
    // model would show up inside this test.
    finishReplies();
}

} // namespace
} // namespace brevane
