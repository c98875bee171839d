// What the desktop, a terminal and xdg-open start as "brevane". A click on a brevane: link starts a
// process only to hand the URL to the running copy; loading the full program for that (a hundred
// libraries before main) cost the desktop half a second per link. This program hands the URLs over
// with the C library alone and ends. Everything else (a plain launch, no running copy, a copy that did
// not take them, an argument it is not sure of) it leaves to the full program beside it, which it
// becomes by exec: the same process id, arguments and environment, so that nothing a person sees
// changes and the program's own hand-over and its race handling take what is left. What it hands on
// besides (its deadline, the ids of the URLs left) goes in one variable of the environment.
//
// It says on standard error what became of each URL that was not shown (held, refused, or left
// unread) and ends with status 1 then, 0 when every URL was shown.
#include "platform/instances/direct_handover.h"
#include "platform/instances/handover_protocol.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// The full program sits beside this one's own file, wherever that was started from: never a path from
// the environment or the current folder, where another user could put a program of theirs.
std::string programBesideThis()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self));
    if (n <= 0 || std::size_t(n) >= sizeof(self))
        return {};
    const std::string_view path(self, std::size_t(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(path.substr(0, slash + 1)) + BREVANE_PROGRAM_FILE;
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace brevane;
    // Only a launch that carries nothing but plain brevane: URLs is handed over here.
    std::vector<std::string_view> urls;
    for (int i = 1; i < argc; ++i) {
        if (!DirectHandover::isPlainOwnURL(argv[i])) {
            urls.clear();
            break;
        }
        urls.emplace_back(argv[i]);
    }

    // Only this program's own word counts, not one it was started with.
    ::unsetenv(HandoverProtocol::kCarryVariable);
    std::vector<char *> arguments(argv, argv + argc);
    if (!urls.empty()) {
        using HandoverProtocol::Answer;
        const SocketLines::Deadline deadline(DirectHandover::kForwardTimeoutMs);
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < urls.size(); ++i) {
            if (std::optional<std::string> id = HandoverProtocol::newId())
                ids.push_back(std::move(*id));
        }
        const std::optional<std::string> folder = DirectHandover::meetingFolder(runtime, std::getenv("HOME"));
        if (folder && ids.size() == urls.size()) {
            const std::vector<Answer> answers =
                DirectHandover::handOver(*folder, urls, ids, int(deadline.remaining()));
            // A URL a copy answered is settled, whatever the answer: it is not sent again.
            HandoverProtocol::Carried left {.deadlineEnd = deadline.end(), .notShown = false, .ids = {}};
            arguments = {argv[0]};
            for (std::size_t i = 0; i < answers.size(); ++i) {
                if (answers[i].kind == Answer::Kind::none) {
                    arguments.push_back(argv[i + 1]);
                    left.ids.push_back(ids[i]);
                    continue;
                }
                const std::string complaint = HandoverProtocol::complaint(urls[i], answers[i]);
                if (!complaint.empty()) {
                    std::fputs(complaint.c_str(), stderr);
                    left.notShown = true;
                }
            }
            if (left.ids.empty())
                return left.notShown ? 1 : 0;
            if (::setenv(HandoverProtocol::kCarryVariable, HandoverProtocol::carry(left).c_str(), 1) != 0)
                return 1;
        }
    }
    arguments.push_back(nullptr);

    const std::string program = programBesideThis();
    ::execv(program.c_str(), arguments.data());
    std::fprintf(stderr, "brevane: could not start %s: %s\n",
        program.empty() ? "the program" : program.c_str(), std::strerror(errno));
    return 127;
}
