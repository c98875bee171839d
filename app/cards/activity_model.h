#pragma once

#include "app/base/observer_list.h"
#include "app/cards/card_presentation.h"
#include "core/cards/activity_item.h"
#include "core/cards/card_queue.h"
#include "core/cards/held_vip.h"
#include "core/cards/triage_mode.h"
#include "platform/dispatch/scheduler.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

// The one card model of the application. Every card source posts here; the
// model shows a card or holds it (counted, recorded, forgotten) by the card's
// hold policy and the triage mode of the moment, keeps one card current with
// pushed-aside sticky cards waiting behind it, and takes a passing card away
// when its time is up. It knows nothing of sounds, history, announcements or
// panels: the application shell makes it before any other model and reaches
// the rest of the system through the hooks below.
//
// Lives on the main thread; post(), dismiss() and requestUserDismiss() may be
// called from any thread, everything else only on the main thread.
//
// The view animates changes of `current`: a spring of response 0.45 s and
// damping fraction 0.8 when a card arrives, 0.4 s and 0.85 when a card goes
// (lastChangeWasArrival tells which). The model only sets the values.
class ActivityModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one card model")
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY currentChanged FINAL)
    Q_PROPERTY(bool lastChangeWasArrival READ lastChangeWasArrival NOTIFY currentChanged FINAL)
    // The current card as the card view draws it; invalid when there is none.
    Q_PROPERTY(brevane::CardPresentation currentCard READ currentCard NOTIFY currentChanged FINAL)
    Q_PROPERTY(int heldCount READ heldCount NOTIFY heldCountChanged FINAL)
    Q_PROPERTY(int heldVIPCount READ heldVIPCount NOTIFY heldVIPCountChanged FINAL)
    Q_PROPERTY(int queuedCount READ queuedCount NOTIFY queuedCountChanged FINAL)
    // The pointer is inside some notch panel's zone (written by the hover engine).
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY hoveringChanged FINAL)
    // Why a reply to a text cannot go now; empty when it can (written by the messages feature).
    Q_PROPERTY(
        QString replyUnavailableReason READ replyUnavailableReason NOTIFY replyUnavailableReasonChanged FINAL)

public:
    // Automatic dismissals are scheduled on `scheduler`, which must outlive the model.
    explicit ActivityModel(Scheduler &scheduler, QObject *parent = nullptr);
    ~ActivityModel() override;
    Q_DISABLE_COPY_MOVE(ActivityModel)

    // The card on screen.
    [[nodiscard]] const std::optional<ActivityItem> &current() const { return m_current; }
    [[nodiscard]] bool hasCurrent() const { return m_current.has_value(); }
    [[nodiscard]] CardPresentation currentCard() const;
    // Whether the last change of `current` brought a card (true) or took one
    // away so that the one behind it, or nothing, shows (false).
    [[nodiscard]] bool lastChangeWasArrival() const { return m_lastChangeWasArrival; }
    // Cards held (not shown) since the last resetHeld().
    [[nodiscard]] int heldCount() const { return m_heldCount; }
    // Of those, the cards whose hold policy is `vip`.
    [[nodiscard]] int heldVIPCount() const { return m_heldVIPCount; }
    // The newest held VIP card; announced by latestHeldVIPChanged.
    [[nodiscard]] const std::optional<HeldVIP> &latestHeldVIP() const { return m_latestHeldVIP; }
    // Cards waiting behind the current one.
    [[nodiscard]] int queuedCount() const { return m_queuedCount; }

    [[nodiscard]] bool hovering() const { return m_hovering; }
    void setHovering(bool hovering)
    {
        if (m_hovering == hovering)
            return;
        m_hovering = hovering;
        Q_EMIT hoveringChanged();
    }

    [[nodiscard]] const QString &replyUnavailableReason() const { return m_replyUnavailableReason; }
    void setReplyUnavailableReason(const QString &reason)
    {
        if (m_replyUnavailableReason == reason)
            return;
        m_replyUnavailableReason = reason;
        Q_EMIT replyUnavailableReasonChanged();
    }

    using ReplyFailure = std::function<void(const QString &message)>;

    // Hooks the features install, all called on the main thread.
    // Asked once per posted card.
    std::function<TriageMode()> triageMode = [] { return TriageMode::everything; };
    // The timer buttons of timer cards.
    std::function<void(TimerCardAction)> onTimerAction;
    // Whether the desktop has a program for a card's link; a card whose link it cannot open is
    // posted with it as `unopenableURL`, without an open button. Unset: every link counts as openable.
    std::function<bool(const QUrl &)> canOpenURL;
    // How a reply to a text card leaves (the messages feature's sender): the
    // card's reply handle, the text, the card's conversation and message row,
    // and what to call on the main queue when it did not go out.
    std::function<void(const QString &handle, const QString &text,
        const std::optional<QString> &groupChatGUID, std::optional<qint64> messageRowID,
        ReplyFailure onFailure)>
        sendReply;

    // Card events, each delivered to every observer in the order they were
    // added. Once for every posted card, shown (held = false) or held (held =
    // true), before the card takes effect.
    ObserverList<ActivityItem, bool> recorded;
    // For every card that is shown, before it becomes current.
    ObserverList<ActivityItem> presented;
    // When the user dismissed the last card.
    ObserverList<> userDismissedLast;
    // Every change of `current`, with the card that is current from then on
    // (none when the last one went), delivered when the change is published,
    // so two changes in one turn are two deliveries.
    ObserverList<std::optional<ActivityItem>> currentCardChanged;

    // The single entry of every card source. On the main thread it takes effect
    // at once; from another thread it is queued to the main queue, in order, and
    // dropped if the model is gone by then.
    void post(ActivityItem card);

    // Counts and records `card` as held whatever the mode: its source's own
    // limit keeps it back (a flood of urgent cards). Main thread only.
    void postHeld(const ActivityItem &card);

    // The user dismissed the card with `id` (its own button, or a reply sent
    // from it): always queued to the main queue, also from the main thread,
    // so the current turn sees no change. By the card's id, not whichever card
    // is current when the queue gets to it: a card posted meanwhile would
    // otherwise go unseen in its place. The card may have been pushed aside
    // (it then leaves the waiting list) or be gone (nothing happens).
    void requestUserDismiss(const QUuid &id);

    // Takes back a card posted earlier (current or waiting) without telling
    // onUserDismiss. Runs at once on the main thread, otherwise queued.
    void dismiss(const QUuid &id);

    // The held counters start again. heldCount is announced even when it was
    // already 0, so a subscriber always hears of the reset; the VIP count and
    // the latest held VIP only when they change.
    void resetHeld();

Q_SIGNALS:
    void currentChanged();
    void heldCountChanged();
    void heldVIPCountChanged();
    void latestHeldVIPChanged();
    void queuedCountChanged();
    void hoveringChanged();
    void replyUnavailableReasonChanged();

private:
    void postOnMainThread(const ActivityItem &card);
    void show(const ActivityItem &card);
    void hold(const ActivityItem &card);
    void advance();
    void userDismiss(const QUuid &id);
    void dismissOnMainThread(const QUuid &id);
    // Sets `current` to the queue's current card and `queuedCount` to the
    // length of its waiting list, then announces what really changed.
    void publishQueue(bool arrival);

    Scheduler &m_scheduler;
    CardQueue<ActivityItem> m_cards;
    // The pending automatic dismissal of a passing card presented by post();
    // destroying the handle cancels it.
    std::unique_ptr<ScheduledWork> m_dismissWork;

    std::optional<ActivityItem> m_current;
    bool m_lastChangeWasArrival = false;
    int m_heldCount = 0;
    int m_heldVIPCount = 0;
    std::optional<HeldVIP> m_latestHeldVIP;
    int m_queuedCount = 0;
    bool m_hovering = false;
    QString m_replyUnavailableReason;
};

} // namespace brevane
