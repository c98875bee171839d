#include "app/base/keychain.h"

#include "platform/crypto/secure_random.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/logging/logging.h"
#include "platform/secrets/secret_store_libsecret.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace brevane::Keychain {
namespace {

constexpr qsizetype kTokenBytes = 32;

// The texts already read, per account, and what keeps a read from caching a text
// that a save or delete superseded while the read was at the store: each account's
// generation moves on with every save and delete (and all of them with a new
// store), and a read caches its text only if the generation it saw before asking
// the store is still current when the answer comes.
struct Cache
{
    QMutex mutex;
    QHash<QString, QString> values;
    QHash<QString, quint64> generations;
    quint64 epoch = 0;
};

// The cache, the store's slot and the queue are made once and never destroyed: a
// task of the queue may be waiting for the store while the process exits, and
// must find them still there (nor may the exit wait for that task).
Cache &cache()
{
    static auto *instance = new Cache;
    return *instance;
}

struct StoreSlot
{
    QMutex mutex;
    std::shared_ptr<SecretStore> store;
};

StoreSlot &storeSlot()
{
    static auto *instance = new StoreSlot;
    return *instance;
}

SerialQueue &queue()
{
    static auto *instance = new SerialQueue(QStringLiteral("com.brevane.keychain"));
    return *instance;
}

std::optional<QString> cached(const QString &account)
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    if (const auto it = c.values.constFind(account); it != c.values.cend())
        return *it;
    return std::nullopt;
}

std::shared_ptr<SecretStore> currentStore()
{
    StoreSlot &slot = storeSlot();
    QMutexLocker lock(&slot.mutex);
    if (!slot.store)
        slot.store = std::make_shared<LibsecretSecretStore>(QString::fromLatin1(kService));
    return slot.store;
}

struct Generation
{
    quint64 epoch;
    quint64 account;
};

// Drops the account's entry; whatever a read in flight fetched is no longer
// fit for the cache.
void forget(const QString &account)
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    c.values.remove(account);
    ++c.generations[account];
}

// Empties the cache; reads in flight no longer cache what they fetch.
void dropCache()
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    c.values.clear();
    ++c.epoch;
}

void logLine(const QString &line)
{
    qCWarning(lcCards).noquote() << line;
}

} // namespace

ReadResult ReadResult::found(QString text)
{
    ReadResult result;
    result.kind = Kind::found;
    result.text = std::move(text);
    result.status = SecretStatus::ok;
    return result;
}

ReadResult ReadResult::failed(SecretStatus status)
{
    ReadResult result;
    result.kind = Kind::failed;
    result.status = status;
    return result;
}

ReadResult ReadResult::missing()
{
    return {};
}

ReadResult read(const QString &account)
{
    Cache &c = cache();
    Generation seen {};
    {
        QMutexLocker lock(&c.mutex);
        if (const auto it = c.values.constFind(account); it != c.values.cend())
            return ReadResult::found(*it);
        seen = {c.epoch, c.generations.value(account)};
    }

    const SecretReadResult result = currentStore()->read(account);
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
        QMutexLocker lock(&c.mutex);
        if (c.epoch == seen.epoch && c.generations.value(account) == seen.account)
            c.values.insert(account, result.text);
    }
    return ReadResult::found(result.text);
}

bool save(const QString &text, const QString &account)
{
    if (text.isEmpty())
        return remove(account);

    const SecretOutcome outcome = currentStore()->save(account, text);
    if (!outcome.succeeded()) {
        // The store kept what it had, so the cache stays as it was.
        logLine(QStringLiteral("Brevane keychain: save FAILED for ") + account + QStringLiteral(" (status ")
            + secretStatusName(outcome.status) + QStringLiteral("); any previous value is intact"));
        return false;
    }
    forget(account);
    return true;
}

void read(const QString &account, std::function<void(const ReadResult &)> done, Prompt prompt)
{
    if (const std::optional<QString> text = cached(account)) {
        MainQueue::async([done = std::move(done), result = ReadResult::found(*text)] {
            if (done)
                done(result);
        });
        return;
    }
    queue().async([account, done = std::move(done), prompt]() mutable {
        ReadResult result = read(account);
        if (prompt == Prompt::whenLocked && result.kind == ReadResult::Kind::failed
            && result.status == SecretStatus::locked && currentStore()->unlock(account).succeeded())
            result = read(account);
        MainQueue::async([done = std::move(done), result = std::move(result)] {
            if (done)
                done(result);
        });
    });
}

void save(const QString &text, const QString &account, std::function<void(bool saved)> done)
{
    queue().async([text, account, done = std::move(done)]() mutable {
        const bool saved = save(text, account);
        MainQueue::async([done = std::move(done), saved] {
            if (done)
                done(saved);
        });
    });
}

bool remove(const QString &account)
{
    const SecretOutcome outcome = currentStore()->remove(account);
    // Whatever happened, the next read asks the store again.
    forget(account);
    if (outcome.status == SecretStatus::ok || outcome.status == SecretStatus::notFound)
        return true;
    logLine(QStringLiteral("Brevane keychain: DELETE FAILED for ") + account + QStringLiteral(" (status ")
        + secretStatusName(outcome.status) + QStringLiteral("); the secret is still on disk"));
    return false;
}

std::optional<QString> newToken()
{
    const std::optional<QByteArray> bytes = SecureRandom::bytes(kTokenBytes);
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(
        bytes->toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void setStore(std::shared_ptr<SecretStore> store)
{
    {
        StoreSlot &slot = storeSlot();
        QMutexLocker lock(&slot.mutex);
        slot.store = std::move(store);
    }
    dropCache();
}

void clearCacheForTesting()
{
    dropCache();
}

} // namespace brevane::Keychain
