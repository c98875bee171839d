// The system announcer in an application of its own, as a screen reader meets it: a Qt GUI
// process on the desktop's accessibility bus. It writes "ready" once a screen reader is known to
// run and Qt's accessibility bridge is on, then announces every line read from standard input
// (writing "announced" after each), and ends at the end of its input.

#include "platform/accessibility/announcer.h"

#include <QAccessible>
#include <QByteArray>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const std::unique_ptr<brevane::Announcer> announcer = brevane::makeSystemAnnouncer();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(false);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, count);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            announcer->announce(QString::fromUtf8(pending.left(end)), 90);
            pending.remove(0, end + 1);
            std::printf("announced\n");
            std::fflush(stdout);
        }
    });

    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!announcer->isScreenReaderRunning() || !QAccessible::isActive())
            return;
        poll.stop();
        std::printf("ready\n");
        std::fflush(stdout);
        input.setEnabled(true);
    });
    poll.start();
    return QCoreApplication::exec();
}
