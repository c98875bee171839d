#pragma once

#include "tests/app/mail/test_ca.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QProcess>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane::mailtest {

// One message of a fixture mailbox.
struct FixtureMessage
{
    QByteArray headers; // header block, CR LF line ends, without the blank line
    QByteArray body = "Body text that a header-only poll never downloads.\r\n";
    bool seen = false;
    bool deleted = false;
};

// A real Dovecot IMAP server on 127.0.0.1 with TLS from the run's test CA, started from a temporary
// folder for one test process (about 0.1 s) and stopped when the process ends. Each test adds the
// mailboxes it needs as users of their own, so tests never see each other's changes. Failed logins
// are answered at once (no delay, no penalty).
class DovecotServer
{
public:
    static DovecotServer &shared()
    {
        static DovecotServer server;
        return server;
    }

    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QString logPath() const { return m_dir.filePath(QStringLiteral("dovecot.log")); }
    [[nodiscard]] QByteArray log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A user whose INBOX holds `inbox` (UIDs 1, 2, ... in order) and who has the other mailboxes
    // named in `folders` (empty). "Archive" carries \Archive.
    void addUser(const QString &user, const QString &password, const QList<FixtureMessage> &inbox,
        const QStringList &folders = {})
    {
        const QString maildir = m_dir.filePath(QStringLiteral("home/") + user + QStringLiteral("/Maildir"));
        for (const QString &sub : {QStringLiteral("cur"), QStringLiteral("new"), QStringLiteral("tmp")}) {
            QDir().mkpath(maildir + u'/' + sub);
            for (const QString &folder : folders)
                QDir().mkpath(maildir + QStringLiteral("/.") + folder + u'/' + sub);
        }
        qint64 stamp = 1'700'000'000;
        int index = 0;
        for (const FixtureMessage &message : inbox) {
            QString flags;
            if (message.seen)
                flags += u'S';
            if (message.deleted)
                flags += u'T';
            const QString name = QStringLiteral("%1.M%2P1.brevane:2,%3").arg(stamp++).arg(index++).arg(flags);
            QFile file(maildir + QStringLiteral("/cur/") + name);
            if (!file.open(QIODevice::WriteOnly)
                || file.write(message.headers + "\r\n\r\n" + message.body) < 0)
                throw std::runtime_error("dovecot: cannot write a message");
        }
        giveToMailUser(m_dir.filePath(QStringLiteral("home/") + user));
        // One file per user: Dovecot rereads a changed file at most once a second.
        QFile passwd(m_dir.filePath(QStringLiteral("users/") + user));
        if (!passwd.open(QIODevice::WriteOnly)
            || passwd.write(
                   (user + QStringLiteral(":{PLAIN}") + password + QStringLiteral("::::::\n")).toUtf8())
                < 0)
            throw std::runtime_error("dovecot: cannot add the user");
    }

    // doveadm against this server's configuration; its standard output.
    [[nodiscard]] QByteArray doveadm(const QStringList &arguments) const
    {
        QProcess process;
        process.start(
            QStringLiteral("doveadm"), QStringList {QStringLiteral("-c"), configPath()} + arguments);
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            throw std::runtime_error(("doveadm failed: " + process.readAllStandardError()).toStdString());
        return process.readAllStandardOutput();
    }

    // The flags of each message of a user's mailbox as doveadm sees them: "uid=1 flags=\\Seen" per line;
    // \Recent (a session's matter, not the message's) left out.
    [[nodiscard]] std::string flags(const QString &user, const QString &mailbox) const
    {
        return doveadm(
            {QStringLiteral("-f"), QStringLiteral("flow"), QStringLiteral("fetch"), QStringLiteral("-u"),
                user, QStringLiteral("uid flags"), QStringLiteral("mailbox"), mailbox, QStringLiteral("ALL")})
            .replace("\\Recent ", "")
            .replace(" \\Recent", "")
            .replace("\\Recent", "")
            .toStdString();
    }

    // Delivers one message into a user's INBOX while the server runs, as a mail server would.
    void deliver(const QString &user, const FixtureMessage &message) const
    {
        QProcess process;
        process.start(QStringLiteral("doveadm"),
            {QStringLiteral("-c"), configPath(), QStringLiteral("save"), QStringLiteral("-u"), user,
                QStringLiteral("-m"), QStringLiteral("INBOX")});
        if (!process.waitForStarted(30000))
            throw std::runtime_error("doveadm save did not start");
        process.write(message.headers + "\r\n\r\n" + message.body);
        process.closeWriteChannel();
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            throw std::runtime_error(
                ("doveadm save failed: " + process.readAllStandardError()).toStdString());
    }

    // Stops the server (nothing listens on its port until start()).
    void stop()
    {
        QFile pidFile(m_dir.filePath(QStringLiteral("run/master.pid")));
        if (!pidFile.open(QIODevice::ReadOnly))
            return;
        const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
        if (pid <= 0 || ::kill(pid, SIGTERM) != 0)
            return;
        // The folder goes away with this object: let the server finish with it first.
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && ::kill(pid, 0) == 0;)
            QThread::msleep(20);
    }

    // Starts the server on its port and waits until it listens.
    void start()
    {
        QProcess dovecot;
        dovecot.setStandardInputFile(QProcess::nullDevice());
        dovecot.setStandardOutputFile(logPath(), QIODevice::Append);
        dovecot.setStandardErrorFile(logPath(), QIODevice::Append);
        dovecot.start(QStringLiteral("dovecot"), {QStringLiteral("-c"), configPath()});
        if (!dovecot.waitForFinished(30000) || dovecot.exitCode() != 0)
            throw std::runtime_error(("dovecot did not start: " + log()).toStdString());
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QThread::msleep(20)) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(200))
                return;
        }
        throw std::runtime_error(("dovecot is not listening: " + log()).toStdString());
    }

    ~DovecotServer() { stop(); }

    Q_DISABLE_COPY_MOVE(DovecotServer)

private:
    DovecotServer()
    {
        const TestCA &ca = TestCA::shared();
        // Dovecot's unprivileged processes reach their sockets and the homes by path.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        QDir().mkpath(m_dir.filePath(QStringLiteral("home")));
        giveToMailUser(m_dir.filePath(QStringLiteral("home")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("users")));

        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();

        const QString config =
            QStringLiteral(R"(
base_dir = %1/run
state_dir = %1/state
log_path = %1/dovecot.log
info_log_path = %1/dovecot.log
instance_name = brevane-mail-test-%2
listen = 127.0.0.1
protocols = imap
ssl = required
ssl_cert = <%3
ssl_key = <%4
auth_mechanisms = plain login
auth_failure_delay = 0
auth_verbose = yes
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u %1/users/%u
}
userdb {
  driver = static
  args = uid=%5 gid=%6 home=%1/home/%u
}
mail_location = maildir:~/Maildir
first_valid_uid = 1
namespace inbox {
  inbox = yes
  separator = /
  mailbox Archive {
    special_use = \Archive
  }
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = %7
    ssl = yes
  }
}
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
)")
                .arg(m_dir.path())
                .arg(::getpid())
                .arg(ca.certPath(QStringLiteral("loopback")), ca.keyPath(QStringLiteral("loopback")))
                .arg(mailUid())
                .arg(mailGid())
                .arg(m_port);
        QFile file(configPath());
        if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
            throw std::runtime_error("dovecot: cannot write the configuration");
        file.close();
        start();
    }

    [[nodiscard]] QString configPath() const { return m_dir.filePath(QStringLiteral("dovecot.conf")); }

    // Dovecot never gives mail to root: as root, the mail belongs to nobody.
    static uid_t mailUid() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }
    static gid_t mailGid() { return ::geteuid() == 0 ? 65534 : ::getegid(); }

    static void giveToMailUser(const QString &path)
    {
        if (::geteuid() != 0)
            return;
        QProcess chown;
        chown.start(QStringLiteral("chown"),
            {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(mailUid()).arg(mailGid()), path});
        chown.waitForFinished(30000);
    }

    QTemporaryDir m_dir;
    quint16 m_port = 0;
};

} // namespace brevane::mailtest
