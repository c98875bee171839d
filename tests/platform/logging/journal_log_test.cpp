#include "platform/logging/journal_log.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

Q_LOGGING_CATEGORY(lcJournalTest, "brevane.journaltest", QtInfoMsg)

// A stand-in for journald's socket: a datagram socket bound in a temporary folder.
class JournalStandIn
{
public:
    JournalStandIn()
    {
        m_path = m_dir.filePath(QStringLiteral("socket")).toUtf8();
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~JournalStandIn() { ::close(m_fd); }
    JournalStandIn(const JournalStandIn &) = delete;
    JournalStandIn &operator=(const JournalStandIn &) = delete;

    bool bound() const { return m_bound; }
    const QByteArray &path() const { return m_path; }
    // The next entry, or nothing when none came.
    QByteArray next() const
    {
        QByteArray buffer(65536, '\0');
        const ssize_t n = ::recv(m_fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        return n < 0 ? QByteArray() : buffer.left(n);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
    int m_fd = -1;
    bool m_bound = false;
};

// Standard error as a program started by the desktop has it: one end of a pipe.
struct Pipe
{
    int fds[2] {-1, -1};
    Pipe() { (void)::pipe2(fds, O_CLOEXEC | O_NONBLOCK); }
    ~Pipe()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
};

TEST(JournalLogTest, ADetachedProgramLogsToTheJournalWithPriorityAndIdentifier)
{
    const JournalStandIn journal;
    ASSERT_TRUE(journal.bound());
    const Pipe stderrPipe;
    std::function<void()> undo;
    ASSERT_TRUE(JournalLog::routeWhenDetached(journal.path(), stderrPipe.fds[1], &undo));
    qCWarning(lcJournalTest, "Brevane test: a warning");
    qCInfo(lcJournalTest, "Brevane test: two\nlines");
    undo();

    // The message as the log formats it (the test run's pattern may put the category first).
    const QByteArray warning = journal.next();
    EXPECT_TRUE(warning.startsWith("MESSAGE=")) << warning.toStdString();
    EXPECT_TRUE(warning.contains("Brevane test: a warning\nPRIORITY=4\n")) << warning.toStdString();
    EXPECT_TRUE(warning.contains("\nSYSLOG_IDENTIFIER=brevane\n"));
    EXPECT_TRUE(warning.contains("\nQT_CATEGORY=brevane.journaltest\n"));
    // A value with a newline in the protocol's binary form: name, newline, little-endian length, value.
    const QByteArray twoLines = journal.next();
    ASSERT_TRUE(twoLines.startsWith("MESSAGE\n")) << twoLines.toStdString();
    ASSERT_GE(twoLines.size(), 16);
    const auto length = qsizetype(qFromLittleEndian<quint64>(twoLines.constData() + 8));
    ASSERT_LE(16 + length, twoLines.size());
    EXPECT_TRUE(twoLines.mid(16, length).endsWith("Brevane test: two\nlines")) << twoLines.toStdString();
    EXPECT_EQ(twoLines.mid(16 + length),
        "\nPRIORITY=6\nSYSLOG_IDENTIFIER=brevane\nQT_CATEGORY=brevane.journaltest\n");

    // Put back: the log is no longer sent.
    qCWarning(lcJournalTest, "Brevane test: after");
    EXPECT_TRUE(journal.next().isEmpty());
}

TEST(JournalLogTest, ATerminalOrAMissingJournalKeepsTheLogOnStandardError)
{
    const JournalStandIn journal;
    ASSERT_TRUE(journal.bound());
    int controller = -1;
    int terminal = -1;
    ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(JournalLog::routeWhenDetached(journal.path(), terminal));
    ::close(controller);
    ::close(terminal);

    const Pipe stderrPipe;
    const QTemporaryDir empty;
    EXPECT_FALSE(JournalLog::routeWhenDetached(
        empty.filePath(QStringLiteral("no-socket")).toUtf8(), stderrPipe.fds[1]));
    qCWarning(lcJournalTest, "Brevane test: still on standard error");
    EXPECT_TRUE(journal.next().isEmpty());
}

} // namespace
} // namespace brevane
