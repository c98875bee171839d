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
// Stateless and safe to call from any thread; each call blocks its caller. Nothing
// is ever kept in memory or in a file of ours: without a Secret Service every
// operation fails.
class LibsecretSecretStore final : public SecretStore
{
public:
    // How long reaching the service (connecting to the session bus, starting the
    // service, opening a session) may take. Absent or stuck, it ends there.
    static constexpr std::chrono::milliseconds kDefaultReachTimeout {5000};
    // How long one operation may take once the service answered. It includes an
    // unlock prompt for a locked collection, so it leaves the user time to type a
    // password; a service that stops answering ends the operation here.
    static constexpr std::chrono::milliseconds kOperationTimeout {60000};

    explicit LibsecretSecretStore(
        QString service, std::chrono::milliseconds reachTimeout = kDefaultReachTimeout);

    [[nodiscard]] SecretReadResult read(const QString &account) override;
    [[nodiscard]] SecretOutcome save(const QString &account, const QString &text) override;
    [[nodiscard]] SecretOutcome remove(const QString &account) override;

private:
    QString m_service;
    std::chrono::milliseconds m_reachTimeout;
};

} // namespace brevane
