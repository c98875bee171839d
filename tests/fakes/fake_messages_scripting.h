#pragma once

#include "platform/messages/messages_scripting.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace brevane {

// A messaging application that answers every script with `result` and
// remembers the scripts it was given. Thread-safe.
class FakeMessagesScripting final : public MessagesScripting
{
public:
    explicit FakeMessagesScripting(Result result = {})
        : m_result(std::move(result))
    { }

    [[nodiscard]] Result run(const QString &script) override
    {
        QMutexLocker lock(&m_mutex);
        m_scripts.append(script);
        return m_result;
    }

    [[nodiscard]] QStringList scripts() const
    {
        QMutexLocker lock(&m_mutex);
        return m_scripts;
    }

private:
    mutable QMutex m_mutex;
    Result m_result;
    QStringList m_scripts;
};

} // namespace brevane
