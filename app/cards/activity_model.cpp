#include "app/cards/activity_model.h"

#include "app/base/latency_frames.h"
#include "core/cards/show_or_hold.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/latency_trace.h"

#include <QPointer>
#include <QUrl>

#include <utility>

namespace brevane {
namespace {

template<typename T>
bool assign(T &stored, const T &value)
{
    if (stored == value)
        return false;
    stored = value;
    return true;
}

} // namespace

ActivityModel::ActivityModel(Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{ }

// Destroying the pending dismissal cancels it.
ActivityModel::~ActivityModel() = default;

void ActivityModel::post(ActivityItem card)
{
    if (MainQueue::isMainThread()) {
        postOnMainThread(card);
        return;
    }
    MainQueue::async([model = QPointer<ActivityModel>(this), card = std::move(card)] {
        if (model)
            model->postOnMainThread(card);
    });
}

void ActivityModel::postOnMainThread(const ActivityItem &posted)
{
    LatencyTrace::mark("model: post on the main thread");
    ActivityItem card = posted;
    if (canOpenURL && card.openURL) {
        const QUrl url(*card.openURL, QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty() && !canOpenURL(url))
            card.unopenableURL = std::exchange(card.openURL, std::nullopt);
    }
    const TriageMode mode = triageMode ? triageMode() : TriageMode::everything;
    // A card that would overfill the queue is held and counted as the mode's held cards are.
    if (ShowOrHold::interrupts(card.holdPolicy, mode) && !m_cards.isFull(card.id))
        show(card);
    else
        hold(card);
}

void ActivityModel::postHeld(const ActivityItem &card)
{
    Q_ASSERT(MainQueue::isMainThread());
    hold(card);
}

void ActivityModel::show(const ActivityItem &card)
{
    recorded.notify(card, false);
    presented.notify(card);
    m_cards.show(card, card.persistent);
    m_dismissWork.reset();
    if (!card.persistent) {
        m_dismissWork = m_scheduler.schedule(card.duration, [model = QPointer<ActivityModel>(this)] {
            if (model)
                model->advance();
        });
    }
    if (LatencyTrace::on())
        LatencyFrames::traceNextFrames();
    publishQueue(true);
    LatencyTrace::mark("model: card published (QML bound and made)");
}

void ActivityModel::hold(const ActivityItem &card)
{
    ++m_heldCount;
    const bool vip = card.holdPolicy == HoldPolicy::vip;
    bool latestMoved = false;
    if (vip) {
        ++m_heldVIPCount;
        latestMoved = assign(m_latestHeldVIP, std::optional(HeldVIP {card.title, card.imagePath}));
    }
    Q_EMIT heldCountChanged();
    if (vip)
        Q_EMIT heldVIPCountChanged();
    if (latestMoved)
        Q_EMIT latestHeldVIPChanged();
    recorded.notify(card, true);
}

void ActivityModel::advance()
{
    m_dismissWork.reset();
    m_cards.advance();
    publishQueue(false);
}

void ActivityModel::requestUserDismiss(const QUuid &id)
{
    // Weak, unlike a strong hold on the model: a QObject's life cannot be
    // extended, so a model gone before the block runs is simply not touched.
    MainQueue::async([model = QPointer<ActivityModel>(this), id] {
        if (model)
            model->userDismiss(id);
    });
}

void ActivityModel::userDismiss(const QUuid &id)
{
    const bool wasCurrent = m_cards.remove(id);
    if (wasCurrent)
        m_dismissWork.reset();
    publishQueue(false);
    if (wasCurrent && !m_current)
        userDismissedLast.notify();
}

void ActivityModel::dismiss(const QUuid &id)
{
    if (MainQueue::isMainThread()) {
        dismissOnMainThread(id);
        return;
    }
    MainQueue::async([model = QPointer<ActivityModel>(this), id] {
        if (model)
            model->dismissOnMainThread(id);
    });
}

void ActivityModel::dismissOnMainThread(const QUuid &id)
{
    if (m_cards.remove(id))
        m_dismissWork.reset();
    // A waiting card leaves `current` as it is, so only the count is announced.
    publishQueue(false);
}

void ActivityModel::resetHeld()
{
    m_heldCount = 0;
    Q_EMIT heldCountChanged();
    if (assign(m_heldVIPCount, 0))
        Q_EMIT heldVIPCountChanged();
    if (assign(m_latestHeldVIP, std::optional<HeldVIP>()))
        Q_EMIT latestHeldVIPChanged();
}

CardPresentation ActivityModel::currentCard() const
{
    return m_current ? CardPresentation(*m_current) : CardPresentation();
}

void ActivityModel::publishQueue(bool arrival)
{
    // All state is in place before anyone hears of it, so a subscriber that
    // posts or dismisses in turn sees a consistent model.
    const bool currentMoved = assign(m_current, m_cards.current());
    if (currentMoved)
        m_lastChangeWasArrival = arrival;
    const bool queuedMoved = assign(m_queuedCount, static_cast<int>(m_cards.waiting().size()));
    // An arriving card is announced before the count of those behind it; when
    // a card goes, the count drops before the card behind it shows.
    const auto announceCurrent = [this] {
        const std::optional<ActivityItem> current = m_current;
        Q_EMIT currentChanged();
        currentCardChanged.notify(current);
    };
    if (arrival) {
        if (currentMoved)
            announceCurrent();
        if (queuedMoved)
            Q_EMIT queuedCountChanged();
    } else {
        if (queuedMoved)
            Q_EMIT queuedCountChanged();
        if (currentMoved)
            announceCurrent();
    }
}

} // namespace brevane
