#pragma once

#include <QByteArray>

#include <functional>

// Where the log goes when no one watches standard error. Started from a terminal, Brevane logs there;
// started by the desktop, its autostart entry or the systemd user unit, standard error is a pipe, a
// socket or /dev/null that no one reads, so the log is sent to the user journal instead, over the
// journal's own protocol (one datagram per entry, with its priority). Where no journal listens, the
// log stays on standard error.
namespace brevane::JournalLog {

// The socket journald takes entries of its native protocol on.
inline constexpr char kSocket[] = "/run/systemd/journal/socket";
// The name entries carry, for `journalctl -t brevane`.
inline constexpr char kIdentifier[] = "brevane";

// Routes every message of Qt's logging to the journal at `socketPath` when the file descriptor
// `stderrFd` is not a terminal and the socket takes datagrams. A message the journal refuses goes to
// the handler that was installed before. Returns whether it routed the log; `undo`, when given,
// receives what puts the previous handler back (for tests).
bool routeWhenDetached(const QByteArray &socketPath, int stderrFd, std::function<void()> *undo = nullptr);

// One entry of the native protocol: FIELD=value lines, and a value that holds a newline in the binary
// form (the name, a newline, its length as a little-endian 64-bit number, the value, a newline).
[[nodiscard]] QByteArray entry(const QByteArray &message, int priority, const QByteArray &category);

} // namespace brevane::JournalLog
