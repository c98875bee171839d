#include "platform/instances/direct_handover.h"

#include "platform/instances/socket_lines.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace brevane::DirectHandover {
namespace {

using SocketLines::Deadline;

constexpr std::string_view kScheme = "brevane:";
constexpr std::string_view kSocketPrefix = "instance-";
constexpr std::string_view kSocketSuffix = ".sock";

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Strict UTF-8: what Qt's decoder reads back byte for byte, so the request holds the bytes the program
// would send for the same argument. Overlong forms, surrogates and code points past U+10FFFF are not.
bool isStrictUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned min = 0;
        unsigned codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            min = 0x80;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            min = 0x800;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            min = 0x10000;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Labels of letters, digits and inner hyphens, each starting with a letter: no IPv4 or IPv6 form, no
// punycode to decode, nothing a host check could turn down.
bool isPlainHost(std::string_view host)
{
    if (host.empty())
        return true;
    if (host.size() > 253)
        return false;
    std::size_t start = 0;
    while (start <= host.size()) {
        std::size_t end = host.find('.', start);
        if (end == std::string_view::npos)
            end = host.size();
        const std::string_view label = host.substr(start, end - start);
        if (label.empty() || label.size() > 63 || !isAsciiLetter(label.front()) || label.back() == '-')
            return false;
        if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-'
            && label[3] == '-')
            return false;
        for (const char c : label) {
            if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '-')
                return false;
        }
        start = end + 1;
    }
    return true;
}

// An absolute path that cleaning leaves as it is (trailing slashes aside): no empty, "." or ".."
// component. Such a path names the same folder for the program as for this code.
std::optional<std::string> cleanAbsolute(const char *value)
{
    if (!value || value[0] != '/')
        return std::nullopt;
    std::string path(value);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path == "/")
        return std::nullopt;
    for (std::size_t start = 1; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view component = std::string_view(path).substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return std::nullopt;
        start = end + 1;
    }
    return path;
}

class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    { }
    ~Descriptor() { close(); }
    Descriptor(Descriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    { }
    Descriptor &operator=(Descriptor &&) = delete;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    void close()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }

private:
    int m_fd;
};

// The folder must be ours alone, as the program insists: whoever can write there could stand in for a
// running copy.
bool folderIsOurs(const std::string &folder)
{
    struct stat info = {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

// "instance-<pid>.sock" with a plain decimal pid, nothing else; 0 otherwise.
long processIdFromName(std::string_view name)
{
    if (!name.starts_with(kSocketPrefix) || !name.ends_with(kSocketSuffix))
        return 0;
    const std::string_view digits =
        name.substr(kSocketPrefix.size(), name.size() - kSocketPrefix.size() - kSocketSuffix.size());
    if (digits.empty() || digits.size() > 10 || digits.front() == '0')
        return 0;
    long long pid = 0;
    for (const char c : digits) {
        if (!isAsciiDigit(c))
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid <= INT_MAX ? long(pid) : 0;
}

// The copy that joined last, as the launch lock's file names it; 0 when none is named.
long recordedNewest(const std::string &folder)
{
    const Descriptor fd(
        ::open((folder + "/launch.lock").c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return 0;
    char text[24] = {};
    const ssize_t n = ::read(fd.get(), text, sizeof(text) - 1);
    if (n <= 0)
        return 0;
    std::string_view number(text, std::size_t(n));
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!number.empty() && isSpace(number.front()))
        number.remove_prefix(1);
    while (!number.empty() && isSpace(number.back()))
        number.remove_suffix(1);
    if (number.empty() || number.size() > 18)
        return 0;
    long long pid = 0;
    for (const char c : number) {
        if (!isAsciiDigit(c))
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid > 0 && pid <= INT_MAX ? long(pid) : 0;
}

struct Candidate
{
    std::string path;
    long processId = 0;
    std::int64_t modified = 0;
};

// Sockets of other copies, newest first, in the program's order: the copy the launch lock names, then
// by file time, then by name.
std::vector<Candidate> candidates(const std::string &folder)
{
    std::vector<Candidate> found;
    DIR *directory = ::opendir(folder.c_str());
    if (!directory)
        return found;
    const long own = long(::getpid());
    while (const dirent *entry = ::readdir(directory)) {
        const long pid = processIdFromName(entry->d_name);
        if (pid == 0 || pid == own)
            continue;
        std::string path = folder + '/' + entry->d_name;
        struct stat info = {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        found.push_back(
            {std::move(path), pid, std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec});
    }
    ::closedir(directory);
    std::sort(
        found.begin(), found.end(), [](const Candidate &a, const Candidate &b) { return a.path < b.path; });
    const long newest = recordedNewest(folder);
    std::stable_sort(found.begin(), found.end(), [newest](const Candidate &a, const Candidate &b) {
        if ((a.processId == newest) != (b.processId == newest))
            return a.processId == newest;
        return a.modified > b.modified;
    });
    return found;
}

// A connected socket to the copy `candidate` names, or none: nobody listening, or a listener that is
// not of this user or not the process its socket's name gives.
Descriptor connectTo(const Candidate &candidate)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (candidate.path.size() >= sizeof(address.sun_path))
        return Descriptor();
    std::memcpy(address.sun_path, candidate.path.c_str(), candidate.path.size());
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0
        || ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0)
        return Descriptor();
    ucred peer = {};
    socklen_t length = sizeof(peer);
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof(peer)
        || peer.uid != ::geteuid() || long(peer.pid) != candidate.processId)
        return Descriptor();
    return fd;
}

} // namespace

bool isPlainOwnURL(std::string_view argument)
{
    // The request around the URL must fit one line.
    if (argument.size() + HandoverProtocol::kRequestOverhead > kMaxLineBytes
        || argument.size() < kScheme.size())
        return false;
    // In any letter case; the scheme's ':' is unchanged by the case bit.
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if ((argument[i] | 0x20) != kScheme[i])
            return false;
    }
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    if (!isStrictUtf8(argument))
        return false;
    std::string_view rest = argument.substr(kScheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
        if (!isPlainHost(host))
            return false;
    }
    return true;
}

std::optional<std::string> meetingFolder(const char *runtimeDirectory, const char *home)
{
    // As the base-directory convention asks, a relative runtime folder does not count; Qt takes a
    // path that starts with ':' for an absolute one (a resource), which no socket can be in.
    if (runtimeDirectory && runtimeDirectory[0] != '\0' && runtimeDirectory[0] != '/') {
        if (runtimeDirectory[0] == ':')
            return std::nullopt;
        runtimeDirectory = nullptr;
    }
    if (runtimeDirectory && runtimeDirectory[0] == '/') {
        const std::optional<std::string> base = cleanAbsolute(runtimeDirectory);
        return base ? std::optional<std::string>(*base + "/brevane") : std::nullopt;
    }
    const std::optional<std::string> base = cleanAbsolute(home);
    return base ? std::optional<std::string>(*base + "/.local/state/brevane") : std::nullopt;
}

std::vector<HandoverProtocol::Answer> handOver(const std::string &folder,
    const std::vector<std::string_view> &urls, const std::vector<std::string> &ids, int timeoutMs)
{
    using HandoverProtocol::Answer;
    const Deadline deadline(timeoutMs);
    std::vector<Answer> answers(urls.size());
    if (urls.empty() || ids.size() != urls.size() || !folderIsOurs(folder))
        return answers;

    struct Live
    {
        Descriptor fd;
        long processId = 0;
    };
    std::vector<Live> live;
    for (const Candidate &candidate : candidates(folder)) {
        Descriptor fd = connectTo(candidate);
        if (fd.get() >= 0)
            live.push_back({std::move(fd), candidate.processId});
    }

    // Each URL goes to one copy, once: a copy that stops answering leaves the rest to the next one, and
    // the others their share of the time.
    std::size_t next = 0;
    for (std::size_t i = 0; i < live.size() && next < urls.size(); ++i) {
        const Deadline mine(deadline.remaining() / std::int64_t(live.size() - i));
        std::string pending;
        while (next < urls.size()) {
            const Answer answer = HandoverProtocol::ask(
                live[i].fd.get(), HandoverProtocol::openRequest(ids[next], urls[next]), pending, mine);
            if (answer.kind == Answer::Kind::none)
                break;
            answers[next] = answer;
            ++next;
        }
        live[i].fd.close();
    }
    return answers;
}

} // namespace brevane::DirectHandover
