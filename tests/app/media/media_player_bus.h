#pragma once

#include <QProcess>
#include <QString>

namespace brevane {

// A D-Bus daemon of one test's own, so that media players of tests running
// side by side never meet: whichever player started last would otherwise
// be followed. Its address is empty when the daemon did not start.
class MediaPlayerBus
{
public:
    MediaPlayerBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) { }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~MediaPlayerBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    Q_DISABLE_COPY_MOVE(MediaPlayerBus)

    [[nodiscard]] const QString &address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace brevane
