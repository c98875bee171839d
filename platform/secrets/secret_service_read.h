#pragma once

#include "platform/secrets/secret_store.h"

#include <QString>

#include <chrono>

namespace brevane {

// Reads the secret of `account` (the item whose attributes are service = `service` and
// account = `account`, in any collection) from the desktop's Secret Service over the session bus
// connection the application already has, with the transfer encrypted as the protocol offers it.
// A locked item reads as `locked` and is never unlocked here. Blocks the calling thread (any
// thread) for at most `reach` to open a session with the service, then `operation` for the rest.
//
// Nothing of GLib runs for it: libsecret's blocking calls start GLib's worker and bus threads,
// which then stay for the life of the process, and a resting application reads its secrets once
// at start.
[[nodiscard]] SecretReadResult readFromSecretService(const QString &service, const QString &account,
    std::chrono::milliseconds reach, std::chrono::milliseconds operation);

} // namespace brevane
