#pragma once

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace brevane {

// Keeps one observer of an ObserverList registered for as long as it lives.
// Move-only; destroying it (or reset()) removes the observer, after which it
// is never called again. It may outlive its list.
class ObserverToken
{
public:
    ObserverToken() = default;
    explicit ObserverToken(std::function<void()> remove)
        : m_remove(std::move(remove))
    { }
    ~ObserverToken() { reset(); }
    ObserverToken(ObserverToken &&other) noexcept
        : m_remove(std::exchange(other.m_remove, {}))
    { }
    ObserverToken &operator=(ObserverToken &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_remove = std::exchange(other.m_remove, {});
        }
        return *this;
    }
    Q_DISABLE_COPY(ObserverToken)

    void reset()
    {
        if (auto remove = std::exchange(m_remove, {}))
            remove();
    }

private:
    std::function<void()> m_remove;
};

// The observers of one kind of event, called in the order they were added,
// each with the event's values. An observer added or removed while the event
// is delivered takes effect from the next event (a removed one is not called
// again). Single-threaded: used on the thread its owner lives on.
template<typename... Args>
class ObserverList
{
public:
    ObserverList() = default;
    Q_DISABLE_COPY_MOVE(ObserverList)

    [[nodiscard]] ObserverToken add(std::function<void(const Args &...)> observer)
    {
        const quint64 id = ++m_state->lastID;
        m_state->entries.push_back(
            {id, std::make_shared<std::function<void(const Args &...)>>(std::move(observer))});
        return ObserverToken([weak = std::weak_ptr<State>(m_state), id] {
            if (const std::shared_ptr<State> state = weak.lock()) {
                std::erase_if(state->entries, [id](const Entry &entry) { return entry.id == id; });
            }
        });
    }

    void notify(const Args &...args) const
    {
        const std::shared_ptr<State> state = m_state;
        const std::vector<Entry> entries = state->entries;
        for (const Entry &entry : entries) {
            const bool stillThere = std::any_of(state->entries.begin(), state->entries.end(),
                [&](const Entry &current) { return current.id == entry.id; });
            if (stillThere)
                (*entry.observer)(args...);
        }
    }

    [[nodiscard]] bool empty() const { return m_state->entries.empty(); }

private:
    struct Entry
    {
        quint64 id = 0;
        std::shared_ptr<std::function<void(const Args &...)>> observer;
    };
    struct State
    {
        quint64 lastID = 0;
        std::vector<Entry> entries;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace brevane
