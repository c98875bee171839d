#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <signal.h>
#include <unistd.h>

namespace brevane {

// A running copy in another process: brevane_instance_probe, whose stdout
// tells what it was asked.
class Probe
{
public:
    explicit Probe(const QString &folder, const QStringList &options = {},
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProgram(QStringLiteral(BREVANE_INSTANCE_PROBE));
        m_process.setArguments(QStringList {folder} + options);
        m_process.setProcessEnvironment(environment);
        // A session of its own: the kernel sends SIGHUP and SIGCONT to a stopped process whose process
        // group some exit leaves orphaned, and a copy stopped by a test shared this test's group.
        m_process.setChildProcessModifier([] { ::setsid(); });
        m_process.start();
        // Kept: an ended process has no id any more.
        m_pid = m_process.processId();
    }
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGCONT);
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;

    // Generous: a sanitizer build on a busy machine starts slowly.
    [[nodiscard]] bool started()
    {
        return waitForLine(QStringLiteral("listening ") + QString::number(m_process.processId()), 20000);
    }
    [[nodiscard]] qint64 pid() const { return m_pid; }
    // Whether it ended, by itself, with status 0.
    [[nodiscard]] bool endedWell() const
    {
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }
    [[nodiscard]] QProcess &process() { return m_process; }

    // Every line written so far (reads what is waiting).
    [[nodiscard]] QStringList lines()
    {
        while (m_process.canReadLine())
            m_lines.append(QString::fromUtf8(m_process.readLine()).chopped(1));
        return m_lines;
    }
    [[nodiscard]] QStringList urls()
    {
        QStringList found;
        for (const QString &line : lines()) {
            if (line.startsWith(QStringLiteral("open ")))
                found.append(line.mid(5));
        }
        return found;
    }
    [[nodiscard]] bool waitForLine(const QString &line, int timeoutMs = 5000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!lines().contains(line)) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
        }
        return true;
    }
    // Everything written to stderr so far.
    [[nodiscard]] QString errors()
    {
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        return m_errors;
    }
    [[nodiscard]] bool waitForError(const QString &text, int timeoutMs = 5000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!errors().contains(text)) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            // Collects stderr while it waits on stdout.
            m_process.waitForReadyRead(20);
            (void)lines();
        }
        return true;
    }

private:
    QProcess m_process;
    QStringList m_lines;
    QString m_errors;
    qint64 m_pid = 0;
};

} // namespace brevane
