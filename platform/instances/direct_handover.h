#pragma once

#include "platform/instances/handover_protocol.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The hand-over of brevane: URLs to a running copy with nothing but the C library, for the launcher
// that runs before any of Qt is loaded: opening a link then costs the desktop an exec and a round trip
// instead of loading the whole program. It speaks exactly what LocalSocketRunningCopies serves and
// trusts only what it trusts (a private folder of this user, a listener of this user whose process id
// its socket's name gives); whatever it cannot be sure of it leaves to the full program, which then
// hands over by itself. No Qt, no threads, no state: each call stands alone.
namespace brevane::DirectHandover {

// A request is one line of at most this many bytes, its line end included.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;
// The whole wait of a URL launch for a running copy to take its URLs: a copy that is still starting
// (its first start can wait on the keyring) may take a while to answer.
inline constexpr int kForwardTimeoutMs = 30000;

// Whether `argument` is a brevane: URL plain enough that the full program surely reads it as one of its
// own (DeepLink::isOwn) and would send these very bytes: UTF-8 without control characters, no user,
// password or port, a host that is empty or plain letters-digits-hyphens labels, and short enough for
// one request. Anything else (including URLs the program would take) is left to the program.
[[nodiscard]] bool isPlainOwnURL(std::string_view argument);

// The folder the running copies meet in, as Paths::runtimeDirectory() names it from the values of
// XDG_RUNTIME_DIR and HOME (null when unset); none where naming it would need more than this knows
// (a path that is not already clean, no home).
[[nodiscard]] std::optional<std::string> meetingFolder(const char *runtimeDirectory, const char *home);

// Hands `urls` (each isPlainOwnURL), each with its id (`ids`, in the same order), to the running
// copies in `folder`, the newest first, each URL to one copy once, within `timeoutMs` in all; the
// answer to each, in order (Answer::Kind::none where no copy answered). A folder that is not this
// user's alone, and a listener that is not the copy its socket's name gives, are passed over in
// silence: the program, started for what is left, says why. Never creates, removes or listens on
// anything.
[[nodiscard]] std::vector<HandoverProtocol::Answer> handOver(const std::string &folder,
    const std::vector<std::string_view> &urls, const std::vector<std::string> &ids, int timeoutMs);

} // namespace brevane::DirectHandover
