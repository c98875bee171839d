// A running copy in a process of its own for the instances tests. It listens
// in the folder given as its first argument ("--system": the user's runtime
// folder) and writes one line to stdout per event: "listening <pid>",
// "open <url>", "quit". Options:
//   --ignore-quit     stays running when asked to quit
//   --end-after-open  ends at once after the first URL it was handed (and
//                     answered), as a copy that crashes there would, reading
//                     nothing more
//   --hold, --refuse  answers every URL as held (still "opening" it) or
//                     refused, with a reason
//   --peer-uid <n>    serves only peers of user <n>
//   --launch          starts as the application does: hands the brevane: URLs
//                     among its arguments to a running copy, then joins the
//                     running copies with any left and, when it runs, asks
//                     the older copies to quit, forcing them after 3 s
#include "core/shell/deep_link.h"
#include "platform/instances/launch_role.h"
#include "platform/instances/running_copies_local.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    using namespace brevane;
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs("usage: brevane_instance_probe <folder>|--system [--ignore-quit] [--end-after-open] "
                   "[--hold|--refuse] [--peer-uid <n>] "
                   "[--launch [url...]]\n",
            stderr);
        return 64;
    }
    const bool ignoreQuit = arguments.contains(QStringLiteral("--ignore-quit"));
    const bool endAfterOpen = arguments.contains(QStringLiteral("--end-after-open"));
    const bool launch = arguments.contains(QStringLiteral("--launch"));
    // What it answers for every URL: shown, or held or refused with a reason.
    RunningCopies::Handover answer = RunningCopies::Handover::taken;
    if (arguments.contains(QStringLiteral("--hold")))
        answer = RunningCopies::Handover(RunningCopies::Handover::held, QStringLiteral("held by the probe"));
    if (arguments.contains(QStringLiteral("--refuse")))
        answer =
            RunningCopies::Handover(RunningCopies::Handover::refused, QStringLiteral("refused by the probe"));
    std::unique_ptr<RunningCopies> copies;
    if (arguments.front() == QStringLiteral("--system")) {
        copies = makeSystemRunningCopies();
    } else {
        auto local =
            std::make_unique<LocalSocketRunningCopies>(arguments.front(), QCoreApplication::applicationPid());
        const qsizetype uidAt = arguments.indexOf(QStringLiteral("--peer-uid"));
        if (uidAt >= 0 && uidAt + 1 < arguments.size())
            local->setPeerUserIdForTesting(arguments.at(uidAt + 1).toUInt());
        if (!launch && !local->listen())
            return 1;
        copies = std::move(local);
    }
    QStringList urls;
    for (const QString &argument : arguments) {
        if (DeepLink::isOwn(QUrl(argument)))
            urls.append(argument);
    }
    LaunchRole role;
    if (launch) {
        const QDeadlineTimer deadline(kForwardTimeoutMs);
        HandoverLeft left;
        if (!urls.isEmpty()) {
            const std::optional<QList<RunningCopies::Request>> requests = requestsFor(urls);
            if (!requests)
                return 1;
            left = handOverToRunningCopy(*copies, *requests, int(deadline.remainingTime()));
            if (left.requests.isEmpty())
                return left.notShown ? 1 : 0;
        }
        role = joinRunningCopies(
            *copies, left.requests, int(std::max<qint64>(deadline.remainingTime(), 0)), left.notShown);
        if (!role.run)
            return role.exitCode;
    }

    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    const auto print = [&out](const QString &line) {
        out << line << '\n';
        out.flush();
    };
    copies->judgeURL = [&print, endAfterOpen, answer](const QString &url) {
        RunningCopies::Verdict verdict;
        verdict.answer = answer;
        verdict.open = [&print, endAfterOpen, url] {
            print(QStringLiteral("open ") + url);
            if (endAfterOpen)
                ::_exit(0);
        };
        return verdict;
    };
    QObject::connect(copies.get(), &RunningCopies::quitRequested, &app, [&print, ignoreQuit] {
        print(QStringLiteral("quit"));
        if (!ignoreQuit)
            QCoreApplication::quit();
    });
    print(QStringLiteral("listening ") + QString::number(QCoreApplication::applicationPid()));
    for (const QString &url : std::as_const(role.urlsToOpen))
        print(QStringLiteral("open ") + url);
    const QList<std::shared_ptr<RunningCopy>> older =
        role.takesOver ? copies->olderCopies() : QList<std::shared_ptr<RunningCopy>> {};
    for (const auto &copy : older)
        copy->terminate();
    if (!older.isEmpty()) {
        QTimer::singleShot(3000, &app, [older] {
            for (const auto &copy : older)
                copy->forceTerminate();
        });
    }
    return app.exec();
}
