/*
 * Routes Qt's log messages to a Unix datagram socket as journal entries. routeWhenDetached()
 * connects the socket and installs toJournal(), which builds each datagram with entry() and hands
 * the message to the previous handler when sending fails. `journalSocket` holds the descriptor and
 * also marks routing as active, with -1 meaning none.
 */
#include "platform/logging/journal_log.h"

#include <QString>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace brevane::JournalLog {

namespace {

std::atomic<int> journalSocket {-1};
QtMessageHandler previousHandler = nullptr;

// Syslog levels: the lower the number, the graver the message.
int priorityOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 7;
    case QtInfoMsg:
        return 6;
    case QtWarningMsg:
        return 4;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 2;
    }
    return 6;
}

// A value without LF goes out as NAME=value. One with LF needs its size in front, as 8
// little-endian bytes, or its second line would read as a new field: "a\nb" is sent as the name,
// LF, size 3, the three bytes, LF.
void appendField(QByteArray &out, const char *name, const QByteArray &value)
{
    out += name;
    if (!value.contains('\n')) {
        out += '=';
        out += value;
        out += '\n';
        return;
    }
    out += '\n';
    const quint64 size = qToLittleEndian(quint64(value.size()));
    out.append(reinterpret_cast<const char *>(&size), sizeof(size));
    out += value;
    out += '\n';
}

void toJournal(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray text = qFormatLogMessage(type, context, message).toUtf8();
    // A null category becomes an empty one, for which entry() leaves the field out.
    const QByteArray datagram =
        entry(text, priorityOf(type), context.category ? QByteArray(context.category) : QByteArray());
    const int fd = journalSocket.load();
    ssize_t sent = -1;
    do {
        sent = ::send(fd, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // Too long for one datagram, or the journal went away: the entry is not lost.
    if (sent < 0 && previousHandler)
        previousHandler(type, context, message);
}

} // namespace

QByteArray entry(const QByteArray &message, int priority, const QByteArray &category)
{
    QByteArray out;
    out.reserve(message.size() + category.size() + 64);
    appendField(out, "MESSAGE", message);
    appendField(out, "PRIORITY", QByteArray::number(priority));
    appendField(out, "SYSLOG_IDENTIFIER", kIdentifier);
    if (!category.isEmpty())
        appendField(out, "QT_CATEGORY", category);
    return out;
}

bool routeWhenDetached(const QByteArray &socketPath, int stderrFd, std::function<void()> *undo)
{
    if (::isatty(stderrFd) || journalSocket.load() >= 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // With >=, at least one zero byte of the cleared address remains after the path to end it.
    if (socketPath.isEmpty() || size_t(socketPath.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Connecting here lets toJournal() send without an address, and a socket that can't be reached
    // leaves the current handler in place.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return false;
    }
    // Stored before the handler is installed, since a message may arrive at once and needs the
    // descriptor.
    journalSocket.store(fd);
    previousHandler = qInstallMessageHandler(toJournal);
    if (undo) {
        *undo = [] {
            // The handler goes back first, so that later messages don't meet a closed descriptor;
            // the -1 then allows routing again.
            qInstallMessageHandler(previousHandler);
            ::close(journalSocket.exchange(-1));
        };
    }
    return true;
}

} // namespace brevane::JournalLog
