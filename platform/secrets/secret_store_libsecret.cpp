#include "platform/secrets/secret_store_libsecret.h"

#include "platform/logging/logging.h"
#include "platform/secrets/secret_service_read.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <libsecret/secret.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace brevane {
namespace {

// Matches items by the two attributes alone (no "xdg:schema"), so that items made
// with `secret-tool store ... service <s> account <a>` are ours too.
const SecretSchema *schema()
{
    static const SecretSchema instance = [] {
        SecretSchema s {};
        s.name = "com.brevane.app.Secret";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &instance;
}

struct GObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree
{
    void operator()(GError *error) const { g_error_free(error); }
};
struct GHashTableUnref
{
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref
{
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
struct ItemListFree
{
    void operator()(GList *items) const { g_list_free_full(items, g_object_unref); }
};
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using AttributesPtr = std::unique_ptr<GHashTable, GHashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;

// Cancels its cancellable when the time is up, from a watchdog thread: libsecret's
// blocking calls run their own loop and honour a cancellable, but know no deadline.
class Deadline
{
public:
    explicit Deadline(std::chrono::milliseconds limit)
        : m_limit(limit)
        , m_cancellable(g_cancellable_new())
        , m_watchdog([this] {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait_for(lock, m_limit, [this] { return m_finished; }))
                g_cancellable_cancel(m_cancellable);
        })
    { }
    ~Deadline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_wake.notify_one();
        m_watchdog.join();
        g_object_unref(m_cancellable);
    }
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

    [[nodiscard]] GCancellable *cancellable() const { return m_cancellable; }
    [[nodiscard]] bool expired() const { return g_cancellable_is_cancelled(m_cancellable); }
    [[nodiscard]] std::chrono::milliseconds limit() const { return m_limit; }

private:
    std::chrono::milliseconds m_limit;
    GCancellable *m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    std::thread m_watchdog; // last: it starts running in the constructor
};

SecretStatus statusFor(const GError *error)
{
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return SecretStatus::locked;
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return SecretStatus::notFound;
        default:
            return SecretStatus::failed;
        }
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
            return SecretStatus::denied;
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_NO_NETWORK:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
        case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return SecretStatus::serviceUnavailable;
        default:
            return SecretStatus::failed;
        }
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED: // only our deadline cancels
        case G_IO_ERROR_TIMED_OUT:
        case G_IO_ERROR_CLOSED:
        case G_IO_ERROR_NOT_CONNECTED:
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_BROKEN_PIPE:
            return SecretStatus::serviceUnavailable;
        case G_IO_ERROR_PERMISSION_DENIED:
            return SecretStatus::denied;
        default:
            return SecretStatus::failed;
        }
    }
    return SecretStatus::failed;
}

SecretOutcome failure(SecretStatus status, QString detail)
{
    return {status, std::move(detail)};
}

SecretOutcome failureFrom(const GError *error, const Deadline &deadline)
{
    if (deadline.expired()) {
        return failure(SecretStatus::serviceUnavailable,
            QStringLiteral("the Secret Service did not answer within %1 ms").arg(deadline.limit().count()));
    }
    return failure(statusFor(error), QString::fromUtf8(error->message));
}

void logFailure(const char *operation, const QString &account, const SecretOutcome &outcome)
{
    qCDebug(lcPlatform).noquote() << "Brevane secrets:" << operation << account << "->"
                                  << secretStatusName(outcome.status) << outcome.detail;
}

// Connects to the session bus, starts the Secret Service if need be and opens a
// session, within the reach deadline. Any failure here means nobody answers for
// secrets, whatever GLib calls it.
ServicePtr reachService(std::chrono::milliseconds limit, SecretOutcome &outcome)
{
    Deadline deadline(limit);
    GError *rawError = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), &rawError);
    if (!bus) {
        const ErrorPtr error(rawError);
        outcome = failureFrom(error.get(), deadline);
        outcome.status = SecretStatus::serviceUnavailable;
        return nullptr;
    }
    // GLib's shared session connection raises SIGTERM in its process when the bus
    // goes away; a lost Secret Service must fail our calls, not end the application.
    // Held until the service holds it, so that libsecret gets this same connection.
    const std::unique_ptr<GDBusConnection, GObjectUnref> sessionBus(bus);
    g_dbus_connection_set_exit_on_close(bus, FALSE);

    SecretService *service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &rawError);
    if (!service) {
        const ErrorPtr error(rawError);
        outcome = failureFrom(error.get(), deadline);
        outcome.status = SecretStatus::serviceUnavailable;
        return nullptr;
    }
    return ServicePtr(service);
}

AttributesPtr attributesFor(const QString &service, const QString &account)
{
    AttributesPtr attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(attributes.get(), g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return attributes;
}

// Every item of the account, locked or not. Never with SECRET_SEARCH_UNLOCK: that
// waits for the unlock prompt, and only unlock() may.
ItemListPtr searchItems(SecretService *service, GHashTable *attributes, SecretSearchFlags flags,
    const Deadline &deadline, SecretOutcome &outcome)
{
    GError *rawError = nullptr;
    GList *items =
        secret_service_search_sync(service, schema(), attributes, flags, deadline.cancellable(), &rawError);
    if (rawError) {
        const ErrorPtr error(rawError);
        g_list_free_full(items, g_object_unref);
        outcome = failureFrom(error.get(), deadline);
        return nullptr;
    }
    outcome = {};
    return ItemListPtr(items);
}

bool anyLocked(GList *items)
{
    for (GList *node = items; node; node = node->next) {
        if (secret_item_get_locked(SECRET_ITEM(node->data)))
            return true;
    }
    return false;
}

SecretOutcome lockedOutcome()
{
    return failure(SecretStatus::locked, QStringLiteral("the item's collection is locked"));
}

// The collection new items go to; none (and no error) when the service has no default.
CollectionPtr defaultCollection(SecretService *service, const Deadline &deadline, SecretOutcome &outcome)
{
    GError *rawError = nullptr;
    SecretCollection *collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), &rawError);
    if (rawError) {
        const ErrorPtr error(rawError);
        outcome = failureFrom(error.get(), deadline);
        return nullptr;
    }
    outcome = {};
    return CollectionPtr(collection);
}

// Calls given up while still running on their own thread.
std::atomic<int> g_abandonedCalls {0};

// Runs `work` on a thread of its own and waits for it at most `limit`; none when the
// time is up first, in which case the work finishes on its own and its result is dropped.
template<typename Result>
std::optional<Result> runBounded(std::chrono::milliseconds limit, std::function<Result()> work)
{
    struct Call
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
        bool abandoned = false;
    };
    auto call = std::make_shared<Call>();
    std::thread([call, work = std::move(work)] {
        Result result = work();
        std::lock_guard lock(call->mutex);
        if (call->abandoned) {
            --g_abandonedCalls;
            return;
        }
        call->result = std::move(result);
        call->done.notify_one();
    }).detach();
    std::unique_lock lock(call->mutex);
    if (call->done.wait_for(lock, limit, [&] { return call->result.has_value(); }))
        return std::move(call->result);
    call->abandoned = true;
    ++g_abandonedCalls;
    return std::nullopt;
}

bool tooManyAbandoned()
{
    return g_abandonedCalls.load() >= LibsecretSecretStore::kMaxAbandonedCalls;
}

SecretOutcome stuckOutcome()
{
    return failure(SecretStatus::serviceUnavailable,
        QStringLiteral("earlier calls to the Secret Service are still waiting for it"));
}

SecretOutcome unansweredOutcome(std::chrono::milliseconds limit)
{
    return failure(SecretStatus::serviceUnavailable,
        QStringLiteral("the Secret Service did not answer within %1 ms").arg(limit.count()));
}

// A little beyond the inner deadlines, so that a call that honours them reports its own failure.
constexpr std::chrono::milliseconds kBoundMargin {1000};

SecretOutcome saveNow(
    const QString &serviceName, const QString &account, const QString &text, std::chrono::milliseconds reach)
{
    SecretOutcome outcome;
    const ServicePtr service = reachService(reach, outcome);
    if (!service) {
        logFailure("save", account, outcome);
        return outcome;
    }
    const Deadline deadline(LibsecretSecretStore::kOperationTimeout);
    const AttributesPtr attributes = attributesFor(serviceName, account);
    const QByteArray bytes = text.toUtf8();
    const ValuePtr value(secret_value_new(bytes.constData(), bytes.size(), "text/plain"));

    const ItemListPtr items =
        searchItems(service.get(), attributes.get(), SECRET_SEARCH_ALL, deadline, outcome);
    // A save that finds "no such item" along the way has failed: nothing was stored.
    const auto failed = [&](SecretOutcome failure) {
        if (failure.status == SecretStatus::notFound)
            failure.status = SecretStatus::failed;
        logFailure("save", account, failure);
        return failure;
    };
    if (!outcome.succeeded())
        return failed(outcome);

    GError *rawError = nullptr;
    if (items) {
        // Update in place, every item of the account, as long as none is locked:
        // a refused update leaves the previous value intact.
        if (anyLocked(items.get())) {
            outcome = lockedOutcome();
            logFailure("save", account, outcome);
            return outcome;
        }
        for (GList *node = items.get(); node; node = node->next) {
            if (!secret_item_set_secret_sync(
                    SECRET_ITEM(node->data), value.get(), deadline.cancellable(), &rawError)) {
                const ErrorPtr error(rawError);
                return failed(failureFrom(error.get(), deadline));
            }
        }
        return {};
    }

    // libsecret unlocks a locked collection before it adds to it, prompt and all:
    // a locked default collection is reported instead.
    const CollectionPtr collection = defaultCollection(service.get(), deadline, outcome);
    if (!outcome.succeeded())
        return failed(outcome);
    if (collection && secret_collection_get_locked(collection.get())) {
        outcome = failure(SecretStatus::locked, QStringLiteral("the default collection is locked"));
        logFailure("save", account, outcome);
        return outcome;
    }

    const QByteArray label = QStringLiteral("Brevane: %1").arg(account).toUtf8();
    if (!secret_service_store_sync(service.get(), schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
            label.constData(), value.get(), deadline.cancellable(), &rawError)) {
        const ErrorPtr error(rawError);
        return failed(failureFrom(error.get(), deadline));
    }
    return {};
}

SecretOutcome removeNow(const QString &serviceName, const QString &account, std::chrono::milliseconds reach)
{
    SecretOutcome outcome;
    const ServicePtr service = reachService(reach, outcome);
    if (!service) {
        logFailure("remove", account, outcome);
        return outcome;
    }
    const Deadline deadline(LibsecretSecretStore::kOperationTimeout);
    const AttributesPtr attributes = attributesFor(serviceName, account);
    const ItemListPtr items =
        searchItems(service.get(), attributes.get(), SECRET_SEARCH_ALL, deadline, outcome);
    if (!outcome.succeeded()) {
        if (outcome.status != SecretStatus::notFound)
            logFailure("remove", account, outcome);
        return outcome;
    }
    if (!items)
        return {SecretStatus::notFound, {}};
    // A locked item cannot be deleted and must not be reported gone.
    if (anyLocked(items.get())) {
        outcome = lockedOutcome();
        logFailure("remove", account, outcome);
        return outcome;
    }
    for (GList *node = items.get(); node; node = node->next) {
        GError *rawError = nullptr;
        if (!secret_item_delete_sync(SECRET_ITEM(node->data), deadline.cancellable(), &rawError)) {
            const ErrorPtr error(rawError);
            outcome = failureFrom(error.get(), deadline);
            if (outcome.status == SecretStatus::notFound)
                continue; // removed by someone else meanwhile: gone all the same
            logFailure("remove", account, outcome);
            return outcome;
        }
    }
    return {};
}

SecretOutcome unlockNow(const QString &serviceName, const QString &account, std::chrono::milliseconds reach,
    std::chrono::milliseconds limit)
{
    SecretOutcome outcome;
    const ServicePtr service = reachService(reach, outcome);
    if (!service) {
        logFailure("unlock", account, outcome);
        return outcome;
    }
    const Deadline deadline(limit);
    const AttributesPtr attributes = attributesFor(serviceName, account);
    const ItemListPtr items =
        searchItems(service.get(), attributes.get(), SECRET_SEARCH_ALL, deadline, outcome);
    if (!outcome.succeeded() && outcome.status != SecretStatus::notFound) {
        logFailure("unlock", account, outcome);
        return outcome;
    }
    // The locked items (their objects are borrowed), or without any item the default
    // collection, where a save would add one.
    std::unique_ptr<GList, decltype(&g_list_free)> locked(nullptr, &g_list_free);
    CollectionPtr collection;
    for (GList *node = items.get(); node; node = node->next) {
        if (secret_item_get_locked(SECRET_ITEM(node->data)))
            locked.reset(g_list_prepend(locked.release(), node->data));
    }
    if (!items) {
        collection = defaultCollection(service.get(), deadline, outcome);
        if (!outcome.succeeded()) {
            logFailure("unlock", account, outcome);
            return outcome;
        }
        if (collection && secret_collection_get_locked(collection.get()))
            locked.reset(g_list_prepend(nullptr, collection.get()));
    }
    if (!locked)
        return {};

    // Without a cancellable: cancelling would not end the wait anyway, but it dismisses the prompt,
    // which had better stay on screen for the person to answer after our caller stopped waiting.
    GError *rawError = nullptr;
    GList *unlocked = nullptr;
    const gint count = secret_service_unlock_sync(service.get(), locked.get(), nullptr, &unlocked, &rawError);
    g_list_free_full(unlocked, g_object_unref);
    if (rawError) {
        const ErrorPtr error(rawError);
        outcome = failureFrom(error.get(), deadline);
        logFailure("unlock", account, outcome);
        return outcome;
    }
    if (count < gint(g_list_length(locked.get()))) {
        outcome = failure(SecretStatus::locked, QStringLiteral("the unlock prompt was dismissed"));
        logFailure("unlock", account, outcome);
        return outcome;
    }
    return {};
}

SecretOutcome bounded(const char *operation, const QString &account, std::chrono::milliseconds limit,
    std::function<SecretOutcome()> work)
{
    SecretOutcome outcome = stuckOutcome();
    if (!tooManyAbandoned()) {
        limit += kBoundMargin;
        const std::optional<SecretOutcome> result = runBounded<SecretOutcome>(limit, std::move(work));
        if (result)
            return *result;
        outcome = unansweredOutcome(limit);
    }
    logFailure(operation, account, outcome);
    return outcome;
}

} // namespace

LibsecretSecretStore::LibsecretSecretStore(
    QString service, std::chrono::milliseconds reachTimeout, std::chrono::milliseconds unlockTimeout)
    : m_service(std::move(service))
    , m_reachTimeout(reachTimeout)
    , m_unlockTimeout(unlockTimeout)
{ }

SecretReadResult LibsecretSecretStore::read(const QString &account)
{
    SecretReadResult result = readFromSecretService(m_service, account, m_reachTimeout, kOperationTimeout);
    if (result.kind == SecretReadResult::Kind::failed)
        logFailure("read", account, {result.status, result.detail});
    return result;
}

SecretOutcome LibsecretSecretStore::save(const QString &account, const QString &text)
{
    return bounded("save", account, m_reachTimeout + kOperationTimeout,
        [service = m_service, account, text, reach = m_reachTimeout] {
            return saveNow(service, account, text, reach);
        });
}

SecretOutcome LibsecretSecretStore::remove(const QString &account)
{
    return bounded("remove", account, m_reachTimeout + kOperationTimeout,
        [service = m_service, account, reach = m_reachTimeout] {
            return removeNow(service, account, reach);
        });
}

SecretOutcome LibsecretSecretStore::unlock(const QString &account)
{
    return bounded("unlock", account, m_reachTimeout + m_unlockTimeout,
        [service = m_service, account, reach = m_reachTimeout, limit = m_unlockTimeout] {
            return unlockNow(service, account, reach, limit);
        });
}

} // namespace brevane
