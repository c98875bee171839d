#pragma once

#include <QList>

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace brevane {

// A card type the queue can hold: it has an `id` that compares for equality.
template<typename Card>
concept IdentifiableCard = requires(const Card &a, const Card &b)
{
    {
        a.id == b.id
        } -> std::convertible_to<bool>;
};

// Which card is on screen, and which persistent ("sticky") cards wait behind it.
// A newer card pushes a sticky current card aside, to come back when the newer
// one goes; a passing card is simply replaced. A plain value owned and mutated
// by one thread (the card model keeps one of ActivityItem); no timers, no I/O.
// Invariant: no two cards among `current` and `waiting` share an id.
template<IdentifiableCard Card>
class CardQueue
{
public:
    using Id = std::remove_cvref_t<decltype(std::declval<const Card &>().id)>;

    // Far more sticky cards than a person works through. A flood beyond it (a
    // stranger's messages that pass every rule) must not grow the queue and each
    // turn's work with it: the card model holds and counts what would not fit.
    static constexpr qsizetype kMaxWaiting = 32;

    CardQueue() = default;

    // The card on screen.
    [[nodiscard]] const std::optional<Card> &current() const { return m_current; }
    // Cards pushed aside while sticky; the first comes back next.
    [[nodiscard]] const QList<Card> &waiting() const { return m_waiting; }

    // Makes `card` current. A sticky current card with another id goes to the
    // front of `waiting`; a current card with the same id is replaced, never
    // queued behind itself.
    void show(Card card, bool sticky)
    {
        if (m_current && m_currentIsSticky && !(m_current->id == card.id))
            m_waiting.prepend(std::move(*m_current));
        removeWaiting(card.id);
        m_current = std::move(card);
        m_currentIsSticky = sticky;
    }

    // Whether showing a card with `id` now would make more than kMaxWaiting cards wait.
    [[nodiscard]] bool isFull(const Id &id) const
    {
        return m_current && m_currentIsSticky && !(m_current->id == id) && m_waiting.size() >= kMaxWaiting;
    }

    // The current card goes; the next waiting card, if any, comes back. It was
    // sticky when pushed aside, so it is sticky again.
    void advance()
    {
        if (m_waiting.isEmpty()) {
            m_current.reset();
            m_currentIsSticky = false;
            return;
        }
        m_current = m_waiting.takeFirst();
        m_currentIsSticky = true;
    }

    // Takes the card with `id` out of the queue. True when it was the current
    // card (the next waiting one has then come back); false otherwise, also
    // when no card has that id.
    [[nodiscard]] bool remove(const Id &id)
    {
        if (m_current && m_current->id == id) {
            advance();
            return true;
        }
        removeWaiting(id);
        return false;
    }

    bool operator==(const CardQueue &) const = default;

private:
    void removeWaiting(const Id &id)
    {
        m_waiting.removeIf([&id](const Card &waiting) { return waiting.id == id; });
    }

    std::optional<Card> m_current;
    QList<Card> m_waiting;
    // Whether `m_current` is pushed aside rather than dropped; false without a current card.
    bool m_currentIsSticky = false;
};

} // namespace brevane
