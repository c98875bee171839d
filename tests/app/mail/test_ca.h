/*
 * Runs the openssl command-line tool in a temporary directory to create an authority and several
 * server certificates, then hands them out as Qt objects or file paths. Everything is generated
 * once, in the constructor, with the authority first because signing reads its certificate and key
 * from that directory. Later calls look files up by name: the loading ones throw when the file
 * cannot be used, while the path ones return a path without checking it.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace brevane::mailtest {

// A certificate authority made for one test run with the openssl tool, and server certificates
// it signs: one for the loopback peer (IP 127.0.0.1 and localhost), one for another host name, and
// one self-signed that no authority vouches for.
class TestCA
{
public:
    // The first call pays for all the openssl runs. Initialisation of a local static is
    // thread-safe, which matters because ScriptedIMAPServer calls this from its serving thread. If
    // the constructor throws, the next call tries again.
    static TestCA &shared()
    {
        static TestCA ca;
        return ca;
    }

    [[nodiscard]] QString dir() const { return m_dir.path(); }
    [[nodiscard]] QSslCertificate certificate() const { return load(QStringLiteral("ca.pem")); }
    // PEM files under dir(): "<name>.pem" and "<name>.key" for name "loopback", "elsewhere", "selfsigned".
    [[nodiscard]] QString certPath(const QString &name) const
    {
        return m_dir.filePath(name + QStringLiteral(".pem"));
    }
    [[nodiscard]] QString keyPath(const QString &name) const
    {
        return m_dir.filePath(name + QStringLiteral(".key"));
    }
    [[nodiscard]] QSslCertificate serverCertificate(const QString &name) const
    {
        return load(name + QStringLiteral(".pem"));
    }
    [[nodiscard]] QSslKey serverKey(const QString &name) const
    {
        QFile file(keyPath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("test CA: no key");
        // The algorithm must be named here and match the "ec" that every key is generated with; a
        // mismatch yields a null key, not an exception.
        return QSslKey(file.readAll(), QSsl::Ec);
    }

private:
    TestCA()
    {
        // "-nodes" leaves the private key unencrypted, so openssl never prompts and serverKey()
        // needs no passphrase.
        const QStringList ec {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        run(QStringList {QStringLiteral("req"), QStringLiteral("-x509")} + ec
            + QStringList {QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-subj"), QStringLiteral("/CN=Brevane mail test CA")});
        sign(QStringLiteral("loopback"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"));
        sign(QStringLiteral("elsewhere"), QStringLiteral("subjectAltName=DNS:mail.elsewhere.test"));
        // For the real program, which reaches Gmail by its name only.
        sign(QStringLiteral("gmail"), QStringLiteral("subjectAltName=DNS:imap.gmail.com"));
        // Carries the same alternative names as "loopback", so a client that refuses it does so
        // over the issuer, not the host name.
        run(QStringList {QStringLiteral("req"), QStringLiteral("-x509")} + ec
            + QStringList {QStringLiteral("-keyout"), QStringLiteral("selfsigned.key"),
                QStringLiteral("-out"), QStringLiteral("selfsigned.pem"), QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    }

    // Works in two steps: a new key with a signing request, then a certificate issued from that
    // request by the authority. The alternative names go in through the extension file of the
    // second step.
    void sign(const QString &name, const QString &altNames)
    {
        run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral(".key"),
            QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"),
            QStringLiteral("/CN=") + name});
        QFile ext(m_dir.filePath(name + QStringLiteral(".ext")));
        if (!ext.open(QIODevice::WriteOnly) || ext.write(altNames.toUtf8() + '\n') < 0)
            throw std::runtime_error("test CA: cannot write extensions");
        // Closing flushes the buffered text, so the openssl process started next reads the
        // complete file.
        ext.close();
        run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
            name + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
            QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
            QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"),
            QStringLiteral("2"), QStringLiteral("-extfile"), name + QStringLiteral(".ext")});
    }

    void run(const QStringList &arguments)
    {
        QProcess openssl;
        openssl.setWorkingDirectory(m_dir.path());
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), arguments);
        // waitForFinished() is also false when openssl could not be started or is still running
        // after 30 seconds. Merged channels put its error output into the exception text.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            throw std::runtime_error(("openssl failed: " + openssl.readAll()).toStdString());
    }

    [[nodiscard]] QSslCertificate load(const QString &file) const
    {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_dir.filePath(file));
        // fromPath() reports an absent or unparsable file as an empty list, so first() needs this
        // check.
        if (certificates.isEmpty())
            throw std::runtime_error("test CA: no certificate");
        return certificates.first();
    }

    QTemporaryDir m_dir;
};

} // namespace brevane::mailtest
