/*
 * Builds and parses the text that passes between a launch and a running copy: one request line
 * out, one answer line back. A request carries an id in the form newId gives; ask sends it and has
 * readAnswer sort the reply, whose words answerLine writes from the same constants. complaint
 * turns an answer into a message for the terminal, while carry and readCarried turn a deadline, a
 * flag and the ids into one string and back. No state is kept between calls: the caller holds the
 * descriptor and the pending bytes.
 */
#include "platform/instances/handover_protocol.h"

#include <algorithm>
#include <cerrno>
#include <sys/random.h>

namespace brevane::HandoverProtocol {
namespace {

constexpr std::string_view kShown = "shown";
constexpr std::string_view kHeld = "held";
constexpr std::string_view kRefused = "refused";
// Enough of a URL to tell which one it was on a terminal.
constexpr std::size_t kShownURLBytes = 80;

// Lower case only, as newId writes it, so an id has a single spelling.
bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Control characters (a terminal's escape sequences among them) become spaces.
std::string printable(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            c = ' ';
    }
    return out;
}

// At most `bytes` bytes, cut before a UTF-8 continuation byte rather than inside a character.
std::string shortened(std::string_view text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return std::string(text);
    // The text is longer than `bytes` here, so text[end] is a valid index. With "aé" (61 C3 A9)
    // and a limit of 2, text[2] is a continuation byte, so the cut moves back to 1 and leaves "a".
    // The ellipsis then adds three bytes beyond the limit.
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "\xe2\x80\xa6";
}

} // namespace

std::optional<std::string> newId()
{
    unsigned char bytes[kIdLength / 2];
    std::size_t filled = 0;
    // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop goes
    // on from what is filled; any other failure yields no id at all.
    while (filled < sizeof(bytes)) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        filled += std::size_t(n);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    id.reserve(kIdLength);
    for (const unsigned char byte : bytes) {
        id.push_back(kDigits[byte >> 4]);
        id.push_back(kDigits[byte & 0x0f]);
    }
    return id;
}

bool isId(std::string_view text)
{
    if (text.size() != kIdLength)
        return false;
    for (const char c : text) {
        if (!isHexDigit(c))
            return false;
    }
    return true;
}

std::string openRequest(std::string_view id, std::string_view url)
{
    std::string request = "open ";
    request.append(id);
    request.push_back(' ');
    // The URL goes in unescaped, so it must hold no line break: one would end the request early.
    request.append(url);
    request.push_back('\n');
    return request;
}

std::string answerLine(Answer::Kind kind, std::string_view text)
{
    std::string line;
    switch (kind) {
    case Answer::Kind::held:
        line = std::string(kHeld) + ' ' + printable(text);
        break;
    case Answer::Kind::refused:
        line = std::string(kRefused) + ' ' + printable(text);
        break;
    case Answer::Kind::shown:
    case Answer::Kind::unreadable:
    case Answer::Kind::none:
        line = std::string(kShown);
        break;
    }
    // An answer must fit what a reader takes.
    line = shortened(line, SocketLines::kMaxReplyBytes - 4);
    // Added last, since printable would turn it into a space. The 4 bytes held back above are the
    // ellipsis and this line end.
    line.push_back('\n');
    return line;
}

Answer readAnswer(std::string_view line)
{
    if (line == kShown)
        return {Answer::Kind::shown, {}};
    for (const auto &[word, kind] :
        {std::pair {kHeld, Answer::Kind::held}, {kRefused, Answer::Kind::refused}}) {
        // The text is required: "held x" is read as held with "x", but "held" and "held " are
        // unreadable.
        if (line.size() > word.size() + 1 && line.starts_with(word) && line[word.size()] == ' ')
            return {kind, printable(line.substr(word.size() + 1))};
    }
    return {Answer::Kind::unreadable, {}};
}

Answer ask(int fd, std::string_view request, std::string &pending, const SocketLines::Deadline &deadline)
{
    std::string line;
    // A failed send or read gives none, on which handOver offers the same URL to the next copy; an
    // unreadable answer still counts as one, so that URL is not sent again.
    if (!SocketLines::sendAll(fd, request, deadline) || !SocketLines::readLine(fd, pending, line, deadline))
        return {Answer::Kind::none, {}};
    return readAnswer(line);
}

std::string complaint(std::string_view url, const Answer &answer)
{
    std::string why;
    switch (answer.kind) {
    case Answer::Kind::shown:
        return {};
    case Answer::Kind::held:
    case Answer::Kind::refused:
        why = answer.text;
        break;
    case Answer::Kind::unreadable:
        why = "the running copy gave an answer this command cannot read; it is not sent again";
        break;
    case Answer::Kind::none:
        why = "no running copy took it";
        break;
    }
    return "brevane: " + shortened(printable(url), kShownURLBytes) + ": " + why + '\n';
}

std::string carry(const Carried &carried)
{
    std::string text = std::to_string(carried.deadlineEnd) + (carried.notShown ? " 1" : " 0");
    for (const std::string &id : carried.ids)
        text += ' ' + id;
    return text;
}

std::optional<Carried> readCarried(std::string_view text)
{
    Carried carried;
    std::size_t at = 0;
    const auto word = [&]() -> std::string_view {
        if (at > text.size())
            return {};
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view found = text.substr(at, end - at);
        // Steps past the space, or to size + 1 after the last word. A trailing space leaves `at`
        // equal to the size, so the id loop runs once more and refuses the empty word.
        at = end + 1;
        return found;
    };
    const std::string_view end = word();
    // Eighteen digits stay below the limit of a signed 64-bit number, so the sum cannot overflow
    // one.
    if (end.empty() || end.size() > 18)
        return std::nullopt;
    for (const char c : end) {
        if (c < '0' || c > '9')
            return std::nullopt;
        carried.deadlineEnd = carried.deadlineEnd * 10 + (c - '0');
    }
    const std::string_view notShown = word();
    if (notShown != "0" && notShown != "1")
        return std::nullopt;
    carried.notShown = notShown == "1";
    while (at <= text.size()) {
        const std::string_view id = word();
        if (!isId(id))
            return std::nullopt;
        carried.ids.emplace_back(id);
    }
    return carried;
}

} // namespace brevane::HandoverProtocol
