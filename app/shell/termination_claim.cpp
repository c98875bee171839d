/*
 * Turns a termination signal into an ordinary quit of the event loop and keeps one process-wide
 * record of why. The signal handler writes the signal's number as one byte into a socket pair. The
 * notifier set up by route() reads it on the event loop, claims the matching reason, then quits
 * the application.
 */
#include "app/shell/termination_claim.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace brevane {

namespace {

struct Claim
{
    bool claimed = false;
    QString reason = QString::fromLatin1(TerminationClaim::kUnclaimedReason);
};

Claim &record()
{
    static Claim claim;
    return claim;
}

// The handler writes to end 1 and the notifier reads end 0; -1 means route() has not opened them.
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int signal)
{
    const auto byte = static_cast<char>(signal);
    // Only async-signal-safe work here: the event loop does the rest.
    (void)!::write(g_signalPipe[1], &byte, 1);
}

} // namespace

bool TerminationClaim::isClaimed()
{
    return record().claimed;
}

QString TerminationClaim::reason()
{
    return record().reason;
}

void TerminationClaim::claim(const QString &reason)
{
    record().claimed = true;
    record().reason = reason;
}

void TerminationClaim::resetForTesting()
{
    record() = Claim {};
}

void TerminationSignals::route(QCoreApplication &app)
{
    if (g_signalPipe[0] >= 0
        || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        // Both ends are non-blocking, so the loop stops once the queued bytes are used up. With
        // SIGINT and then SIGTERM queued, the SIGTERM reason stays.
        while (::read(g_signalPipe[0], &byte, 1) == 1) {
            const char *reason = byte == SIGINT ? kInterruptReason
                : byte == SIGHUP                ? kHangUpReason
                                                : kTerminateReason;
            TerminationClaim::claim(QString::fromLatin1(reason));
        }
        app.quit();
    });
    // The handlers go in last, when the pair they write to exists; if socketpair() fails, the
    // signals keep their previous handling.
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace brevane
