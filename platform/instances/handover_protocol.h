#pragma once

#include "platform/instances/socket_lines.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The hand-over of one brevane: URL to a running copy, as the launcher (C library only) and the
// program both speak it: "open <id> <url>" and one answer line, "shown", "held <why>" or
// "refused <why>".
//
// The id, made fresh for each URL a launch carries and kept when the program takes over from the
// launcher, is what lets a URL open at most once: a copy that was stopped or busy finds the same URL
// waiting more than once in its socket (the launcher's, then the program's) and opens it once, and
// the copy remembers the ids it answered and answers one again without opening its URL again. An
// answer of any kind settles the URL: it is never sent again.
namespace brevane::HandoverProtocol {

// 128 random bits as lower-case hex digits.
inline constexpr std::size_t kIdLength = 32;

// A new id, from the kernel's random source; none when it fails.
[[nodiscard]] std::optional<std::string> newId();
[[nodiscard]] bool isId(std::string_view text);

// What a request adds to its URL: "open ", the id, a space and the LF.
inline constexpr std::size_t kRequestOverhead = 5 + kIdLength + 1 + 1;

// The request line, LF included.
[[nodiscard]] std::string openRequest(std::string_view id, std::string_view url);

struct Answer
{
    enum class Kind {
        // Opened: its card is on screen (or next in line), or its window open.
        shown,
        // Its card is held and counted under the triage mode.
        held,
        // Not opened (the rate limit, nothing to show).
        refused,
        // An answer this side cannot read: the URL may or may not be open, and is not sent again.
        unreadable,
        // No answer came: the copy could not be reached, went away or did not answer in time (it may
        // still open the URL once it reads it).
        none,
    };
    Kind kind = Kind::none;
    // Why, for held and refused: printable text from the copy.
    std::string text = {};

    bool operator==(const Answer &) const = default;
};

// The answer line for `kind` (shown, held or refused) and its text, LF included. Line breaks and
// other control characters in `text` become spaces.
[[nodiscard]] std::string answerLine(Answer::Kind kind, std::string_view text);

// Reads one answer line (without its LF).
[[nodiscard]] Answer readAnswer(std::string_view line);

// Sends `request` on `fd` and reads its answer, within `deadline`; `pending` keeps what came after it.
[[nodiscard]] Answer ask(
    int fd, std::string_view request, std::string &pending, const SocketLines::Deadline &deadline);

// What the command says on standard error about a URL that was not shown (one line, LF included);
// empty when it was.
[[nodiscard]] std::string complaint(std::string_view url, const Answer &answer);

// What the launcher hands on to the program it becomes for the URLs no copy answered, in its
// environment (kCarryVariable): the end of its deadline, whether a URL it handed over was not shown,
// and the ids of the URLs left, in order, so that the program's hand-over of the same URL is
// recognised as the same one.
inline constexpr char kCarryVariable[] = "BREVANE_HANDOVER";
struct Carried
{
    std::int64_t deadlineEnd = 0;
    bool notShown = false;
    std::vector<std::string> ids = {};

    bool operator==(const Carried &) const = default;
};
[[nodiscard]] std::string carry(const Carried &carried);
// None unless `text` is exactly what carry() writes.
[[nodiscard]] std::optional<Carried> readCarried(std::string_view text);

} // namespace brevane::HandoverProtocol
