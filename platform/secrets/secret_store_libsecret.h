#pragma once

#include "platform/secrets/secret_store.h"

#include <QString>

#include <chrono>

namespace brevane {

// The secrets of one application in the desktop's Secret Service (gnome-keyring,
// KWallet, KeePassXC...), reached through libsecret. Each secret is an item in the
// default collection with the attributes service = the application's name and
// account = the account name, its value the secret's UTF-8 bytes, so
// `secret-tool lookup service <service> account <account>` finds it.
//
// Stateless and safe to call from any thread; each call blocks its caller, for
// a bounded time. Nothing is ever kept in memory or in a file of ours: without a
// Secret Service every operation fails.
//
// Reads speak the Secret Service protocol over Qt's own session bus connection
// (readFromSecretService): an application that only reads its secrets at start
// then never starts GLib's threads, which would stay for its whole life. Saves,
// removals and unlocks go through libsecret.
//
// libsecret's blocking calls honour a cancellable except while they wait for an
// unlock prompt, which nothing ends but the user. So each of those operations
// runs on a thread of its own that the caller waits for at most the operation's
// bound; a call still running then is left to finish there and its answer is
// dropped.
class LibsecretSecretStore final : public SecretStore
{
public:
    // How long reaching the service (connecting to the session bus, starting the
    // service, opening a session) may take. Absent or stuck, it ends there.
    static constexpr std::chrono::milliseconds kDefaultReachTimeout {5000};
    // How long a read, save or remove may take once the service answered: none of
    // them waits for a person.
    static constexpr std::chrono::milliseconds kOperationTimeout {10000};
    // How long unlock() waits for its prompt: time for a person to type a password.
    static constexpr std::chrono::milliseconds kDefaultUnlockTimeout {60000};
    // Calls given up while still running, beyond which new calls fail at once rather
    // than leave yet another thread waiting on a service that does not answer.
    static constexpr int kMaxAbandonedCalls = 4;

    explicit LibsecretSecretStore(QString service,
        std::chrono::milliseconds reachTimeout = kDefaultReachTimeout,
        std::chrono::milliseconds unlockTimeout = kDefaultUnlockTimeout);

    [[nodiscard]] SecretReadResult read(const QString &account) override;
    [[nodiscard]] SecretOutcome save(const QString &account, const QString &text) override;
    [[nodiscard]] SecretOutcome remove(const QString &account) override;
    [[nodiscard]] SecretOutcome unlock(const QString &account) override;

private:
    QString m_service;
    std::chrono::milliseconds m_reachTimeout;
    std::chrono::milliseconds m_unlockTimeout;
};

} // namespace brevane
