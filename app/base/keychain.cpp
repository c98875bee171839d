#include "app/base/keychain.h"

#include "platform/crypto/secure_random.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/logging/logging.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace brevane {
namespace {

constexpr qsizetype kTokenBytes = 32;

void logLine(const QString &line)
{
    qCWarning(lcCards).noquote() << line;
}

} // namespace

// The texts already read, per account, and what keeps a read from caching a text
// that a save or delete superseded while the read was at the store: each account's
// generation moves on with every save and delete (and all of them when the cache
// is emptied), and a read caches its text only if the generation it saw before
// asking the store is still current when the answer comes.
struct Keychain::State
{
    explicit State(std::shared_ptr<SecretStore> store)
        : store(std::move(store))
    { }

    const std::shared_ptr<SecretStore> store;
    QMutex mutex;
    QHash<QString, QString> values;
    QHash<QString, quint64> generations;
    quint64 epoch = 0;
    // Main thread only: answers still on their way are dropped once the keychain is gone.
    bool alive = true;

    std::optional<QString> cached(const QString &account)
    {
        QMutexLocker lock(&mutex);
        if (const auto it = values.constFind(account); it != values.cend())
            return *it;
        return std::nullopt;
    }

    // Drops the account's entry; whatever a read in flight fetched is no longer
    // fit for the cache.
    void forget(const QString &account)
    {
        QMutexLocker lock(&mutex);
        values.remove(account);
        ++generations[account];
    }

    // Empties the cache; reads in flight no longer cache what they fetch.
    void dropCache()
    {
        QMutexLocker lock(&mutex);
        values.clear();
        ++epoch;
    }

    ReadResult read(const QString &account);
    bool save(const QString &text, const QString &account);
    bool remove(const QString &account);
};

namespace {

struct Generation
{
    quint64 epoch;
    quint64 account;
};

} // namespace

Keychain::ReadResult Keychain::ReadResult::found(QString text)
{
    ReadResult result;
    result.kind = Kind::found;
    result.text = std::move(text);
    result.status = SecretStatus::ok;
    return result;
}

Keychain::ReadResult Keychain::ReadResult::failed(SecretStatus status)
{
    ReadResult result;
    result.kind = Kind::failed;
    result.status = status;
    return result;
}

Keychain::ReadResult Keychain::ReadResult::missing()
{
    return {};
}

Keychain::ReadResult Keychain::State::read(const QString &account)
{
    Generation seen {};
    {
        QMutexLocker lock(&mutex);
        if (const auto it = values.constFind(account); it != values.cend())
            return ReadResult::found(*it);
        seen = {epoch, generations.value(account)};
    }

    const SecretReadResult result = store->read(account);
    switch (result.kind) {
    case SecretReadResult::Kind::missing:
        return ReadResult::missing();
    case SecretReadResult::Kind::failed:
        if (result.status == SecretStatus::notFound)
            return ReadResult::missing();
        // Data that is not text is reported to the caller but not logged.
        if (result.status != SecretStatus::decodeError) {
            logLine(QStringLiteral("Brevane keychain: read failed for ") + account
                + QStringLiteral(" (status ") + secretStatusName(result.status) + QStringLiteral(")"));
        }
        return ReadResult::failed(result.status);
    case SecretReadResult::Kind::found:
        break;
    }

    {
        QMutexLocker lock(&mutex);
        if (epoch == seen.epoch && generations.value(account) == seen.account)
            values.insert(account, result.text);
    }
    return ReadResult::found(result.text);
}

bool Keychain::State::save(const QString &text, const QString &account)
{
    if (text.isEmpty())
        return remove(account);

    const SecretOutcome outcome = store->save(account, text);
    if (!outcome.succeeded()) {
        // The store kept what it had, so the cache stays as it was.
        logLine(QStringLiteral("Brevane keychain: save FAILED for ") + account + QStringLiteral(" (status ")
            + secretStatusName(outcome.status) + QStringLiteral("); any previous value is intact"));
        return false;
    }
    forget(account);
    return true;
}

bool Keychain::State::remove(const QString &account)
{
    const SecretOutcome outcome = store->remove(account);
    // Whatever happened, the next read asks the store again.
    forget(account);
    if (outcome.status == SecretStatus::ok || outcome.status == SecretStatus::notFound)
        return true;
    logLine(QStringLiteral("Brevane keychain: DELETE FAILED for ") + account + QStringLiteral(" (status ")
        + secretStatusName(outcome.status) + QStringLiteral("); the secret is still on disk"));
    return false;
}

Keychain::Keychain(std::shared_ptr<SecretStore> store)
    : m_state(std::make_shared<State>(std::move(store)))
    , m_queue(new SerialQueue(QStringLiteral("com.brevane.keychain")))
{
    Q_ASSERT(m_state->store);
}

Keychain::~Keychain()
{
    m_state->alive = false;
    // Joining the worker here could hold the quit for as long as a person leaves an
    // unlock prompt open. A queue destroyed by its own task finishes its drain and
    // detaches instead; the tasks keep the state alive.
    m_queue->async([queue = m_queue] { delete queue; });
}

Keychain::ReadResult Keychain::read(const QString &account)
{
    return m_state->read(account);
}

bool Keychain::save(const QString &text, const QString &account)
{
    return m_state->save(text, account);
}

bool Keychain::remove(const QString &account)
{
    return m_state->remove(account);
}

void Keychain::read(const QString &account, std::function<void(const ReadResult &)> done, Prompt prompt)
{
    if (const std::optional<QString> text = m_state->cached(account)) {
        MainQueue::async([state = m_state, done = std::move(done), result = ReadResult::found(*text)] {
            if (state->alive && done)
                done(result);
        });
        return;
    }
    m_queue->async([state = m_state, account, done = std::move(done), prompt]() mutable {
        ReadResult result = state->read(account);
        if (prompt == Prompt::whenLocked && result.kind == ReadResult::Kind::failed
            && result.status == SecretStatus::locked && state->store->unlock(account).succeeded())
            result = state->read(account);
        MainQueue::async([state, done = std::move(done), result = std::move(result)] {
            if (state->alive && done)
                done(result);
        });
    });
}

void Keychain::save(const QString &text, const QString &account, std::function<void(bool saved)> done)
{
    m_queue->async([state = m_state, text, account, done = std::move(done)]() mutable {
        const bool saved = state->save(text, account);
        MainQueue::async([state, done = std::move(done), saved] {
            if (state->alive && done)
                done(saved);
        });
    });
}

std::optional<QString> Keychain::newToken()
{
    const std::optional<QByteArray> bytes = SecureRandom::bytes(kTokenBytes);
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(
        bytes->toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool Keychain::waitForQueue(std::chrono::milliseconds limit)
{
    // Shared with the task, which may run long after this wait gave up.
    struct Reached
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
    };
    const auto reached = std::make_shared<Reached>();
    m_queue->async([reached] {
        const std::lock_guard lock(reached->mutex);
        reached->reached = true;
        reached->changed.notify_all();
    });
    std::unique_lock lock(reached->mutex);
    return reached->changed.wait_for(lock, limit, [&] { return reached->reached; });
}

void Keychain::clearCache()
{
    m_state->dropCache();
}

} // namespace brevane
