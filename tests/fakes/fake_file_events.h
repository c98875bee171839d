#pragma once

#include "platform/files/file_events.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>
#include <mutex>

namespace brevane {

// File events a test fires by hand: fire() calls the handlers of the watches
// on that path, on the calling thread. Paths listed in `unwatchable` give no
// watch, as a missing file does.
class FakeFileEvents final : public FileEvents
{
public:
    std::unique_ptr<FileWatch> watch(const QString &path, Handler handler) override
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->asked;
        if (m_state->unwatchable.contains(path))
            return nullptr;
        const quint64 id = ++m_state->nextID;
        m_state->watches.insert(id, {path, std::move(handler)});
        ++m_state->made;
        return std::make_unique<Watch>(m_state, id);
    }

    // Calls every live handler of `path`; answers how many there were.
    int fire(const QString &path, bool replaced = false)
    {
        QList<Handler> handlers;
        {
            std::lock_guard lock(m_state->mutex);
            for (const Entry &entry : std::as_const(m_state->watches))
                if (entry.path == path)
                    handlers.append(entry.handler);
        }
        for (const Handler &handler : handlers)
            handler(replaced);
        return int(handlers.size());
    }

    [[nodiscard]] QStringList watchedPaths() const
    {
        std::lock_guard lock(m_state->mutex);
        QStringList paths;
        for (const Entry &entry : std::as_const(m_state->watches))
            paths.append(entry.path);
        paths.sort();
        return paths;
    }
    // Watches made so far, ended ones included.
    [[nodiscard]] int watchesMade() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->made;
    }
    // Watches asked for so far, the ones refused included.
    [[nodiscard]] int watchesAsked() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->asked;
    }
    void setUnwatchable(const QSet<QString> &paths)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->unwatchable = paths;
    }

private:
    struct Entry
    {
        QString path;
        Handler handler;
    };
    struct State
    {
        mutable std::mutex mutex;
        QHash<quint64, Entry> watches;
        QSet<QString> unwatchable;
        quint64 nextID = 0;
        int made = 0;
        int asked = 0;
    };
    class Watch final : public FileWatch
    {
    public:
        Watch(std::shared_ptr<State> state, quint64 id)
            : m_state(std::move(state))
            , m_id(id)
        { }
        ~Watch() override
        {
            std::lock_guard lock(m_state->mutex);
            m_state->watches.remove(m_id);
        }

    private:
        std::shared_ptr<State> m_state;
        quint64 m_id;
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace brevane
