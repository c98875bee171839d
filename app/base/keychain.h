#pragma once

#include "platform/secrets/secret_store.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The single gateway to the application's secrets: the local API's bearer token,
// the AI endpoint's key, mailbox passwords, the Google refresh token and the card
// history's key. One item per account under one service name, a small cache of
// texts already read, and the random tokens the application hands out. It knows
// nothing of what a secret means. One per application, held by its context, so
// that every reader of a secret shares the cache and the queue.
//
// The blocking forms may be called from any thread: they wait for the store (a
// bounded time, never for a person). The main thread uses the forms with a
// callback, which run on the keychain's own queue ("com.brevane.keychain") and
// answer on the main thread, so that a slow, stuck or locked keyring never holds
// the application up. The cache's lock is held only while the cache is looked
// at or changed, never across a call to the store.
namespace brevane {

class SerialQueue;

class Keychain
{
public:
    // The service every item is kept under (the application's identifier).
    static constexpr char kService[] = "com.brevane.app";

    // What a read found.
    struct ReadResult
    {
        enum class Kind {
            found, // the item exists and its data is UTF-8 text
            failed, // the store refused, or the item's data is not UTF-8 text (decodeError)
            missing, // no such item
        };

        Kind kind = Kind::missing;
        QString text; // for found
        SecretStatus status = SecretStatus::notFound; // for failed

        [[nodiscard]] static ReadResult found(QString text);
        [[nodiscard]] static ReadResult failed(SecretStatus status);
        [[nodiscard]] static ReadResult missing();

        bool operator==(const ReadResult &) const = default;
    };

    // Whether a read of an item in a locked collection asks the desktop to unlock it.
    enum class Prompt {
        never,
        // The store's unlock prompt (up to a minute for a person to answer), then one
        // more read; a dismissed or unanswered prompt leaves the read's `failed(locked)`.
        whenLocked,
    };

    // Every call goes to `store` (never null).
    explicit Keychain(std::shared_ptr<SecretStore> store);
    // Returns at once: work already handed to the queue still finishes on its own
    // (a person may be looking at an unlock prompt), but answers nobody.
    ~Keychain();
    Q_DISABLE_COPY_MOVE(Keychain)

    [[nodiscard]] ReadResult read(const QString &account);
    // True when the store now holds the text; for an empty text, when no item is left.
    [[nodiscard]] bool save(const QString &text, const QString &account);

    // Main thread. read(account) off the main thread; `done` gets its result on the
    // main thread, always later, never within this call, and never after this
    // object is gone. A value in the cache is answered without going to the queue.
    void read(
        const QString &account, std::function<void(const ReadResult &)> done, Prompt prompt = Prompt::never);
    // Main thread. save(text, account) off the main thread; `done`, when given, gets
    // its result on the main thread (not after this object is gone).
    void save(const QString &text, const QString &account, std::function<void(bool saved)> done);

    // True when no item is left under the account.
    [[nodiscard]] bool remove(const QString &account);
    // 32 bytes from the cryptographic source as URL-safe base64 without padding:
    // 43 characters of A-Z, a-z, 0-9, "-" and "_". None when the source fails; there
    // is no weaker fallback.
    [[nodiscard]] static std::optional<QString> newToken();

    // Waits until what was handed to the queue before this call has run, but no
    // longer than `limit`: for the last save before quitting, which must not
    // overtake a delete still queued. False when the queue had not got there in
    // time: an unlock prompt may hold it for as long as a person leaves it open,
    // and a quit (a logout) must not wait for that. Not from the queue's own tasks.
    [[nodiscard]] bool waitForQueue(std::chrono::milliseconds limit);

    // Forgets every text read so far (tests: what a new process would know).
    void clearCache();

private:
    struct State;

    // Shared with the queue's tasks, which may outlive this object.
    std::shared_ptr<State> m_state;
    // Never destroyed here: its worker ends itself once its last task is done.
    SerialQueue *m_queue;
};

} // namespace brevane
