#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The client side of the running copies' line protocol over a non-blocking socket, with nothing but
// the C library: the launcher, which runs before any of Qt is loaded, and the program itself speak it
// through the same code, so their deadlines and their reading of a reply cannot drift apart.
namespace brevane::SocketLines {

// A reply is one short line (HandoverProtocol); anything longer is not one.
inline constexpr std::size_t kMaxReplyBytes = 512;

// A point on the monotonic clock, in milliseconds as the callers count their time.
class Deadline
{
public:
    explicit Deadline(std::int64_t ms);
    // The deadline that ends at `end` on the monotonic clock, which every process reads alike: one
    // process hands its deadline on to the program it becomes.
    [[nodiscard]] static Deadline endingAt(std::int64_t end);
    [[nodiscard]] std::int64_t remaining() const;
    [[nodiscard]] std::int64_t end() const { return m_end; }

private:
    std::int64_t m_end;
};

[[nodiscard]] bool sendAll(int fd, std::string_view bytes, const Deadline &deadline);

// Reads one reply line into `line` (without its LF); `pending` keeps what came after it.
[[nodiscard]] bool readLine(int fd, std::string &pending, std::string &line, const Deadline &deadline);

} // namespace brevane::SocketLines
