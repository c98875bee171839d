/*
 * Stands between a card view and the closures of ActivityCardActions. Each call checks that the
 * card carries what the action needs, runs the closure if there is one, and for the link, app,
 * mail, code and timer buttons then dismisses the card. Replies report back through a return value
 * instead, and suggestions come later through the suggestionsReady signal. standard() builds an
 * object wired to the model and store, inert() one whose buttons reach nothing.
 */
#include "app/surface/card_actions_object.h"

#include "app/cards/activity_model.h"
#include "app/messages/ai_store.h"

#include <QPointer>

#include <utility>

namespace brevane {

namespace {

// Spaces and tabs only: a text of line breaks still lights the send button,
// although sending it does nothing.
QString trimmedSpacesAndTabs(const QString &text)
{
    // Narrows the range from both ends; for a text of blanks alone the two meet and the result is
    // empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && blank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

} // namespace

CardActionsObject::CardActionsObject(QObject *parent)
    : QObject(parent)
{ }

CardActionsObject::~CardActionsObject() = default;

CardActionsObject *CardActionsObject::standard(
    ActivityModel *model, AIStore *aiStore, CardDesktop *desktop, QObject *parent)
{
    // A host without a model or store still gets a usable object. The desktop may be null, as the
    // standard closures allow for that.
    if (model == nullptr || aiStore == nullptr) {
        return inert(parent);
    }
    auto *object = new CardActionsObject(parent);
    object->m_actions = ActivityCardActions::standard(*model, *aiStore, desktop);
    object->setReplyUnavailableReason(model->replyUnavailableReason());
    // The reason is copied once above and then followed by signal. With `object` as the context,
    // the connection ends when either side is destroyed, so the captured pointers are not used
    // after that.
    connect(model, &ActivityModel::replyUnavailableReasonChanged, object,
        [object, model] { object->setReplyUnavailableReason(model->replyUnavailableReason()); });
    return object;
}

CardActionsObject *CardActionsObject::inert(QObject *parent)
{
    auto *object = new CardActionsObject(parent);
    // `suggest` is left empty on purpose: suggest() then answers at once with an empty list, where
    // a closure that did nothing would leave the requester waiting.
    ActivityCardActions actions;
    actions.dismiss = [](const QUuid &) {};
    actions.sendReply = [](const QString &, const QString &, const std::optional<QString> &,
                            std::optional<qint64>) {};
    actions.openURL = [](const QUrl &) {};
    actions.openApp = [](const QString &) {};
    actions.markRead = [](const EmailRef &) {};
    actions.archive = [](const EmailRef &) {};
    actions.copyCode = [](const QString &) {};
    actions.timer = [](TimerCardAction) {};
    object->m_actions = std::move(actions);
    return object;
}

void CardActionsObject::setActions(ActivityCardActions actions)
{
    // Closures cannot be compared: a new set is always a change.
    m_actions = std::move(actions);
    Q_EMIT actionsChanged();
}

void CardActionsObject::dismiss(const CardPresentation &card)
{
    if (card.item() && m_actions.dismiss) {
        m_actions.dismiss(card.item()->id);
    }
}

QString CardActionsObject::replyPlaceholder() const
{
    return replyAvailable() ? QStringLiteral("Reply…") : m_replyUnavailableReason;
}

void CardActionsObject::setReplyUnavailableReason(const QString &reason)
{
    // Setting the same reason again emits nothing, so bindings on the placeholder are not woken
    // for no change.
    if (m_replyUnavailableReason == reason)
        return;
    m_replyUnavailableReason = reason;
    Q_EMIT replyUnavailableReasonChanged();
}

bool CardActionsObject::canSend(const QString &text)
{
    return !trimmedSpacesAndTabs(text).isEmpty();
}

// Returns whether the reply was accepted, and leaves dismissing to the caller. It trims line
// breaks too, unlike canSend(): for "\n" canSend() is true, but this returns false and nothing is
// handed on. A text such as " ok\n" goes out as "ok".
bool CardActionsObject::sendReply(const CardPresentation &card, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !card.item() || !card.item()->replyHandle || !replyAvailable()) {
        return false;
    }
    const ActivityItem &item = *card.item();
    if (m_actions.sendReply) {
        m_actions.sendReply(*item.replyHandle, trimmed, item.groupChatGUID, item.messageRowID);
    }
    return true;
}

void CardActionsObject::suggest(const CardPresentation &card, QObject *requester, int request)
{
    if (!card.item()) {
        return;
    }
    // No closure means no suggestions can be made, so the requester gets its empty answer right
    // away, under its own request number.
    if (!m_actions.suggest) {
        Q_EMIT suggestionsReady(requester, request, {});
        return;
    }
    // The answer may arrive after this object or the view is gone, so the closure holds both
    // weakly. The request number travels with it and lets the view match the answer to its
    // question.
    QPointer<CardActionsObject> self(this);
    QPointer<QObject> asker(requester);
    m_actions.suggest(*card.item(), [self, asker, request](const QStringList &suggestions) {
        // A view gone by now asked for nothing any more.
        if (!asker) {
            return;
        }
        // Its host may have built it a new actions object meanwhile (the AI settings changed):
        // the answer goes where the view listens now, or the view would wait for it forever.
        auto *listening = qobject_cast<CardActionsObject *>(asker->property("actions").value<QObject *>());
        // This object is the fallback when the view's `actions` property holds no
        // CardActionsObject; if it is gone as well, the answer is dropped.
        CardActionsObject *target = listening ? listening : self.data();
        if (target) {
            Q_EMIT target->suggestionsReady(asker.data(), request, suggestions);
        }
    });
}

void CardActionsObject::openURL(const CardPresentation &card)
{
    // An app is started only when the card has no link of its own; with both set, the link wins
    // and the app is ignored.
    if (card.item() && card.item()->openApp && !card.item()->openURL) {
        if (m_actions.openApp) {
            m_actions.openApp(*card.item()->openApp);
        }
        dismiss(card);
        return;
    }
    // A card without a link is left in place: returning here skips the dismissal, so a press that
    // opens nothing does not remove the card.
    const QUrl url = card.openURL();
    if (url.isEmpty()) {
        return;
    }
    if (m_actions.openURL) {
        m_actions.openURL(url);
    }
    dismiss(card);
}

void CardActionsObject::markRead(const CardPresentation &card)
{
    // Without a mail reference there is nothing to mark, and the card stays. With one, the card is
    // dismissed even if no closure is set.
    if (!card.item() || !card.item()->emailRef) {
        return;
    }
    if (m_actions.markRead) {
        m_actions.markRead(*card.item()->emailRef);
    }
    dismiss(card);
}

void CardActionsObject::archive(const CardPresentation &card)
{
    if (!card.item() || !card.item()->emailRef) {
        return;
    }
    if (m_actions.archive) {
        m_actions.archive(*card.item()->emailRef);
    }
    dismiss(card);
}

void CardActionsObject::copyCode(const CardPresentation &card)
{
    if (!card.item() || !card.item()->copyText) {
        return;
    }
    if (m_actions.copyCode) {
        m_actions.copyCode(*card.item()->copyText);
    }
    dismiss(card);
}

void CardActionsObject::timer(const CardPresentation &card, const QString &action)
{
    // The view passes the action as text; a name that does not parse is ignored and keeps the card
    // open. The card's item is not needed to run the action, just for the dismissal after it.
    const std::optional<TimerCardAction> parsed = timerCardActionFromRawValue(action);
    if (!parsed) {
        return;
    }
    if (m_actions.timer) {
        m_actions.timer(*parsed);
    }
    dismiss(card);
}

} // namespace brevane
