/*
 * Sends bytes and reads LF-ended replies over a non-blocking socket, with one Deadline bounding
 * each call's waits. sendAll() and readLine() try the system call first and go through waitFor()
 * only when the socket isn't ready, so an expired deadline still lets through what can be done at
 * once. The caller must pass the same `pending` to successive readLine() calls on a connection,
 * since one recv() may bring more than one line.
 */
#include "platform/instances/socket_lines.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>

namespace brevane::SocketLines {
namespace {

std::int64_t nowMs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, const Deadline &deadline)
{
    for (;;) {
        pollfd entry = {fd, events, 0};
        // Recomputed each round, so that signals can't stretch the wait; at 0, poll() only checks
        // and returns.
        const int result = ::poll(&entry, 1, int(std::min<std::int64_t>(deadline.remaining(), INT_MAX)));
        // Errors and hang-ups count as ready too: the caller's next send() or recv() reports them.
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

Deadline::Deadline(std::int64_t ms)
    : m_end(nowMs() + std::max<std::int64_t>(ms, 0))
{ }

Deadline Deadline::endingAt(std::int64_t end)
{
    Deadline deadline(0);
    deadline.m_end = end;
    return deadline;
}

std::int64_t Deadline::remaining() const
{
    return std::max<std::int64_t>(m_end - nowMs(), 0);
}

bool sendAll(int fd, std::string_view bytes, const Deadline &deadline)
{
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, a peer that has closed could end the process through SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(std::size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool readLine(int fd, std::string &pending, std::string &line, const Deadline &deadline)
{
    for (;;) {
        const std::size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        // Checked only while no LF is pending: 512 bytes without one read on, 513 fail.
        if (pending.size() > kMaxReplyBytes)
            return false;
        char chunk[kMaxReplyBytes];
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n > 0) {
            pending.append(chunk, std::size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLIN, deadline))
                return false;
        } else {
            // Also reached when n is 0: the peer closed before completing a line.
            return false;
        }
    }
}

} // namespace brevane::SocketLines
