#pragma once

#include "app/cards/card_presentation.h"
#include "app/surface/activity_card_actions.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace brevane {

class ActivityModel;
class AIStore;

// The card actions as the card view reaches them from QML: one object per
// host holding the ActivityCardActions its host built (the standard set, or
// closures that do nothing for the preview). Every control of a card calls one
// invokable with the card it shows; the object reads what the closure needs
// from the card and dismisses after the button's own work. Main thread only.
class CardActionsObject : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasSuggest READ hasSuggest NOTIFY actionsChanged FINAL)
    // Whether a reply can go now; when it cannot, the field says why in its placeholder.
    Q_PROPERTY(bool replyAvailable READ replyAvailable NOTIFY replyUnavailableReasonChanged FINAL)
    Q_PROPERTY(QString replyPlaceholder READ replyPlaceholder NOTIFY replyUnavailableReasonChanged FINAL)

public:
    explicit CardActionsObject(QObject *parent = nullptr);
    ~CardActionsObject() override;
    Q_DISABLE_COPY_MOVE(CardActionsObject)

    // The standard set over `model`, `aiStore` (suggestions only when the AI
    // settings are complete now) and `desktop` (may be null: links and codes
    // then do nothing), owned by `parent`.
    [[nodiscard]] static CardActionsObject *standard(
        ActivityModel *model, AIStore *aiStore, CardDesktop *desktop, QObject *parent = nullptr);
    // Closures that do nothing and no suggestion button, for the preview.
    [[nodiscard]] static CardActionsObject *inert(QObject *parent = nullptr);

    [[nodiscard]] const ActivityCardActions &actions() const { return m_actions; }
    void setActions(ActivityCardActions actions);

    [[nodiscard]] bool hasSuggest() const { return static_cast<bool>(m_actions.suggest); }

    [[nodiscard]] bool replyAvailable() const { return m_replyUnavailableReason.isEmpty(); }
    [[nodiscard]] QString replyPlaceholder() const;
    // The standard set follows the card model's reason.
    void setReplyUnavailableReason(const QString &reason);

    // Dismisses the card the control is on.
    Q_INVOKABLE void dismiss(const brevane::CardPresentation &card);
    // The send button and Return: hands on the text trimmed of white space and
    // line breaks with the card's handle, conversation and row. False (and
    // nothing done) when nothing is left, the card has no handle or no reply
    // can go now; on true the
    // view clears its field and chips and then dismisses the card.
    Q_INVOKABLE bool sendReply(const brevane::CardPresentation &card, const QString &text);
    // Whether the send button is enabled: the text with spaces and tabs (only)
    // removed at both ends is not empty.
    Q_INVOKABLE static bool canSend(const QString &text);
    // Asks for suggestions for the card; the answer comes as suggestionsReady
    // with the same `requester` and `request` number, possibly before this
    // returns. The requester tells apart views that share this object. A
    // requester with an `actions` property holding another actions object by
    // the time the answer comes (its host replaced this one) gets the answer
    // from that object, which it listens to now.
    Q_INVOKABLE void suggest(const brevane::CardPresentation &card, QObject *requester, int request);
    Q_INVOKABLE void openURL(const brevane::CardPresentation &card);
    Q_INVOKABLE void markRead(const brevane::CardPresentation &card);
    Q_INVOKABLE void archive(const brevane::CardPresentation &card);
    Q_INVOKABLE void copyCode(const brevane::CardPresentation &card);
    // `action` is the raw name of a timer button ("startWork", "skipBreak", "stop") on `card`.
    Q_INVOKABLE void timer(const brevane::CardPresentation &card, const QString &action);

Q_SIGNALS:
    void actionsChanged();
    void replyUnavailableReasonChanged();
    void suggestionsReady(QObject *requester, int request, const QStringList &suggestions);

private:
    ActivityCardActions m_actions;
    QString m_replyUnavailableReason;
};

} // namespace brevane
