/*
 * Holds account texts in a hash behind one mutex, with counters and optional failure statuses
 * beside them. Reads, saves and removes count themselves first, then return a set failure without
 * touching the items, and otherwise work on the hash. Callbacks given by the test are copied under
 * the lock and called after it is released, because the mutex is not recursive and a callback into
 * the fake would deadlock.
 */
#include "tests/fakes/fake_secret_store.h"

#include <QMutexLocker>

#include <utility>

namespace brevane {

namespace {
QString fakeDetail(SecretStatus status)
{
    return QStringLiteral("fake failure: %1").arg(secretStatusName(status));
}
} // namespace

SecretReadResult FakeSecretStore::read(const QString &account)
{
    SecretReadResult result;
    // Filled under the lock and called outside it. The result is fixed by then, so a hook that
    // uses setItem() changes what the next read finds, not what this one returns.
    std::function<void(const QString &)> hook;
    {
        QMutexLocker lock(&m_mutex);
        ++m_reads;
        // A set failure wins over a stored item; the account is not even looked up.
        if (m_readFailure)
            result = SecretReadResult::failed(*m_readFailure, fakeDetail(*m_readFailure));
        else if (const auto it = m_items.constFind(account); it != m_items.cend())
            result = SecretReadResult::found(*it);
        else
            result = SecretReadResult::missing();
        hook = m_duringRead;
    }
    if (hook)
        hook(account);
    return result;
}

SecretOutcome FakeSecretStore::save(const QString &account, const QString &text)
{
    QMutexLocker lock(&m_mutex);
    ++m_saves;
    if (m_saveFailure)
        return {*m_saveFailure, fakeDetail(*m_saveFailure)};
    m_items.insert(account, text);
    return {};
}

SecretOutcome FakeSecretStore::remove(const QString &account)
{
    QMutexLocker lock(&m_mutex);
    ++m_removes;
    if (m_removeFailure)
        return {*m_removeFailure, fakeDetail(*m_removeFailure)};
    // Removing an account that holds nothing gives notFound with no detail, though the call has
    // already been counted.
    if (m_items.remove(account) == 0)
        return {SecretStatus::notFound, {}};
    return {};
}

SecretOutcome FakeSecretStore::unlock(const QString &account)
{
    std::function<SecretOutcome(const QString &)> handler;
    {
        QMutexLocker lock(&m_mutex);
        ++m_unlocks;
        handler = m_onUnlock;
    }
    if (handler)
        return handler(account);
    // Reached when no handler is set. Unlocking by itself leaves the items and the failure
    // statuses alone, so a test that wants later reads to succeed must arrange that in its
    // handler.
    return {SecretStatus::locked, QStringLiteral("fake: the unlock prompt was dismissed")};
}

void FakeSecretStore::setOnUnlock(std::function<SecretOutcome(const QString &)> handler)
{
    QMutexLocker lock(&m_mutex);
    m_onUnlock = std::move(handler);
}

int FakeSecretStore::unlockCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_unlocks;
}

void FakeSecretStore::failReadsWith(std::optional<SecretStatus> status)
{
    QMutexLocker lock(&m_mutex);
    m_readFailure = status;
}

void FakeSecretStore::failSavesWith(std::optional<SecretStatus> status)
{
    QMutexLocker lock(&m_mutex);
    m_saveFailure = status;
}

void FakeSecretStore::failRemovesWith(std::optional<SecretStatus> status)
{
    QMutexLocker lock(&m_mutex);
    m_removeFailure = status;
}

void FakeSecretStore::setDuringRead(std::function<void(const QString &)> hook)
{
    QMutexLocker lock(&m_mutex);
    m_duringRead = std::move(hook);
}

void FakeSecretStore::setItem(const QString &account, std::optional<QString> text)
{
    QMutexLocker lock(&m_mutex);
    // An empty text is still an item; only std::nullopt takes the account away.
    if (text)
        m_items.insert(account, *text);
    else
        m_items.remove(account);
}

std::optional<QString> FakeSecretStore::item(const QString &account) const
{
    QMutexLocker lock(&m_mutex);
    if (const auto it = m_items.constFind(account); it != m_items.cend())
        return *it;
    return std::nullopt;
}

int FakeSecretStore::readCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_reads;
}

int FakeSecretStore::saveCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_saves;
}

int FakeSecretStore::removeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_removes;
}

} // namespace brevane
