// A running copy in a process of its own for the instances tests. It listens
// in the folder given as its first argument and writes one line to stdout per
// event: "listening <pid>", "open <url>", "quit". Options:
//   --ignore-quit     stays running when asked to quit
//   --peer-uid <n>    serves only peers of user <n>
#include "platform/instances/running_copies_local.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs("usage: brevane_instance_probe <folder> [--ignore-quit] [--peer-uid <n>]\n", stderr);
        return 64;
    }
    const bool ignoreQuit = arguments.contains(QStringLiteral("--ignore-quit"));
    brevane::LocalSocketRunningCopies copies(arguments.front(), QCoreApplication::applicationPid());
    const qsizetype uidAt = arguments.indexOf(QStringLiteral("--peer-uid"));
    if (uidAt >= 0 && uidAt + 1 < arguments.size())
        copies.setPeerUserIdForTesting(arguments.at(uidAt + 1).toUInt());

    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    QObject::connect(&copies, &brevane::RunningCopies::openURLRequested, &app, [&out](const QString &url) {
        out << "open " << url << '\n';
        out.flush();
    });
    QObject::connect(&copies, &brevane::RunningCopies::quitRequested, &app, [&out, ignoreQuit] {
        out << "quit\n";
        out.flush();
        if (!ignoreQuit)
            QCoreApplication::quit();
    });
    if (!copies.listen())
        return 1;
    out << "listening " << QCoreApplication::applicationPid() << '\n';
    out.flush();
    return app.exec();
}
