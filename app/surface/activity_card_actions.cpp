#include "app/surface/activity_card_actions.h"

#include "app/cards/activity_model.h"
#include "app/messages/ai_store.h"
#include "app/surface/card_desktop.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/desktop_entry_launcher.h"
#include "platform/desktop/url_opener.h"
#include "platform/notifications/notification_center.h"

#include <QPointer>
#include <QVariantMap>

namespace brevane {

namespace {

// A reply the person typed, as the card view handed it on.
struct TypedReply
{
    QString handle;
    QString text;
    std::optional<QString> groupChatGUID;
    std::optional<qint64> messageRowID;
};

// The card that tells the user a reply did not go out: it shows in every triage
// mode, orange and emphasised. It gives the typed text back in a reply field to
// the same conversation, so it stays until dismissed: what was typed is never
// lost with a card that times out.
ActivityItem replyFailureCard(const QString &message, const TypedReply &reply)
{
    return ActivityItem {
        .title = QStringLiteral("That reply didn't send"),
        .message = message,
        .symbol = QStringLiteral("exclamationmark.bubble.fill"),
        .duration = 10,
        .persistent = true,
        .replyHandle = reply.handle,
        .groupChatGUID = reply.groupChatGUID,
        .messageRowID = reply.messageRowID,
        .replyDraft = reply.text,
        .holdPolicy = HoldPolicy::never,
        .emphasized = true,
        .origin = CardOrigin::trusted,
        .emphasisTint = CardFlash::orange,
    };
}

void postEmailNotification(NotificationCenter &notifications, const char *name, const EmailRef &ref)
{
    notifications.post(QString::fromLatin1(name),
        QVariantMap {
            {QStringLiteral("uid"), QVariant::fromValue<qint64>(ref.uid)},
            {QStringLiteral("accountID"), ref.accountID},
        });
}

} // namespace

ActivityCardActions ActivityCardActions::standard(
    ActivityModel &model, AIStore &aiStore, CardDesktop *desktop)
{
    const QPointer<ActivityModel> weakModel(&model);
    const QPointer<AIStore> weakStore(&aiStore);
    const QPointer<CardDesktop> weakDesktop(desktop);

    ActivityCardActions actions;
    actions.dismiss = [weakModel](const QUuid &card) {
        if (weakModel)
            weakModel->requestUserDismiss(card);
    };
    actions.sendReply = [weakModel](const QString &handle, const QString &text,
                            const std::optional<QString> &groupChatGUID, std::optional<qint64> messageRowID) {
        if (!weakModel || !weakModel->sendReply)
            return;
        const TypedReply typed {handle, text, groupChatGUID, messageRowID};
        weakModel->sendReply(
            handle, text, groupChatGUID, messageRowID, [weakModel, typed](const QString &message) {
                if (weakModel)
                    weakModel->post(replyFailureCard(message, typed));
            });
    };
    if (aiStore.config().isConfigured()) {
        actions.suggest = [weakStore](const ActivityItem &card, SuggestionsCompletion completion) {
            if (!weakStore) {
                completion({});
                return;
            }
            weakStore->suggestReplies(card.message.value_or(QString()), card.title, weakStore->config(),
                std::move(completion), card.id);
        };
    }
    actions.openURL = [weakDesktop](const QUrl &url) {
        if (weakDesktop)
            (void)weakDesktop->urlOpener().open(url);
    };
    actions.openApp = [](const QString &desktopEntry) { (void)DesktopEntryLauncher::launch(desktopEntry); };
    // The centre outlives every store and view, so it is held strongly: a mail
    // button still reaches the watcher after the AI store is gone.
    NotificationCenter *notifications = &aiStore.notifications();
    actions.markRead = [notifications](const EmailRef &ref) {
        postEmailNotification(*notifications, kEmailMarkReadNotification, ref);
    };
    actions.archive = [notifications](const EmailRef &ref) {
        postEmailNotification(*notifications, kEmailArchiveNotification, ref);
    };
    actions.copyCode = [weakDesktop](const QString &text) {
        if (weakDesktop)
            weakDesktop->clipboard().setText(text);
    };
    actions.timer = [weakModel](TimerCardAction action) {
        if (weakModel && weakModel->onTimerAction)
            weakModel->onTimerAction(action);
    };
    return actions;
}

} // namespace brevane
