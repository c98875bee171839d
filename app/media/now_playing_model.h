#pragma once

#include "core/media/now_playing_degraded.h"
#include "core/media/now_playing_info.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class ArtworkDownload;
class Scheduler;
class ScheduledWork;
class SerialQueue;

// What is playing on the desktop, whatever the player: the media players on
// the session bus (MPRIS) are followed with asynchronous calls only, so a hung
// player never stalls the main thread. The player followed is the one that
// most recently started playing, else the last active one. Publishes the
// track, its artwork, the player's icon and name, and the position shown
// under it, which moves every 0.5 s while the track plays.
//
// Anything on the session bus can claim a player's name, so what a player
// says is untrusted: text is capped, artwork is read only from regular files,
// data addresses or https:// addresses (fetched with a deadline, for the
// current track only), capped in size and decoded with an allocation limit,
// and the player's desktop entry is taken only as a bare desktop-file id.
//
// One instance, made by the application shell; main thread only (artwork is
// read and decoded on a queue of its own).
class NowPlayingModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one now-playing model")
    // For QML: null while nothing plays, otherwise a map of the record's
    // fields ("title", "artist", "album", "playing", "duration", "elapsedTime",
    // "bundleID"; absent ones null).
    Q_PROPERTY(QVariant info READ infoValue NOTIFY infoChanged FINAL)
    Q_PROPERTY(QImage artwork READ artwork NOTIFY artworkChanged FINAL)
    Q_PROPERTY(QImage appIcon READ appIcon NOTIFY appIconChanged FINAL)
    Q_PROPERTY(QString appName READ appName NOTIFY appNameChanged FINAL)
    Q_PROPERTY(double displayElapsed READ displayElapsed NOTIFY displayElapsedChanged FINAL)

public:
    // Artwork bigger than this is not read, whatever its source.
    static constexpr qint64 kMaxArtworkBytes = 10 * 1024 * 1024;
    // Decoding an image may allocate at most this many MiB.
    static constexpr int kArtworkAllocationLimitMiB = 128;
    // How often the shown position moves while a track plays.
    static constexpr double kTickInterval = 0.5;

    explicit NowPlayingModel(QObject *parent = nullptr);
    ~NowPlayingModel() override;
    Q_DISABLE_COPY_MOVE(NowPlayingModel)

    // Follows the media players on `bus`. `scheduler` drives the position
    // ticker; `monotonicSeconds` is the clock the position is interpolated on
    // (one that a change of the wall clock cannot move).
    void start(const QDBusConnection &bus, Scheduler &scheduler, std::function<double()> monotonicSeconds);
    // Ends all activity; no answer that arrives later changes anything.
    void stop();

    // None while nothing plays.
    [[nodiscard]] const std::optional<NowPlayingInfo> &info() const { return m_info; }
    // Announced only when a field other than the position changes.
    void setInfo(const std::optional<NowPlayingInfo> &info);

    // The current track's artwork; a null image when there is none.
    [[nodiscard]] QImage artwork() const { return m_artwork; }
    void setArtwork(const QImage &artwork);
    // The source application's icon; a null image when there is none.
    [[nodiscard]] QImage appIcon() const { return m_appIcon; }
    void setAppIcon(const QImage &icon);
    // The source application's name; empty when unknown.
    [[nodiscard]] QString appName() const { return m_appName; }

    // Seconds into the track as shown; 0 without a track.
    [[nodiscard]] double displayElapsed() const { return m_displayElapsed; }
    void setDisplayElapsed(double seconds);

    // A transport command to the followed player: "previous-track",
    // "toggle-play-pause" or "next-track" (the second argument names the
    // same command for scripted players and is not used here). Fire and
    // forget: the effect comes back through the published values.
    Q_INVOKABLE void send(const QString &command, const QString &appleScript);
    // Moves playback to `position` seconds (a negative value counts as 0) and
    // shows that position at once.
    Q_INVOKABLE void seek(double position);

    [[nodiscard]] QVariant infoValue() const;
    // Certificates trusted besides the system's for https artwork (a test's
    // own authority); takes effect at start().
    void setExtraCaCertificatesForTesting(const QList<QSslCertificate> &certificates)
    {
        m_extraCaCertificates = certificates;
    }
    // Lets artwork come from a server on loopback (a test's own); takes effect at start().
    void allowLoopbackArtworkForTesting() { m_loopbackArtworkAllowed = true; }
    // Whether artwork is being fetched from the network.
    [[nodiscard]] bool isFetchingArtworkForTesting() const;
    // Waits until the artwork queued for decoding so far is decoded; what it
    // shows then waits on the main queue.
    void finishDecodingArtworkForTesting();
    // The followed player's bus name; empty when none.
    [[nodiscard]] QString followedPlayerForTesting() const { return m_followed; }

Q_SIGNALS:
    void infoChanged();
    void artworkChanged();
    void appIconChanged();
    void appNameChanged();
    void displayElapsedChanged();

private Q_SLOTS:
    void onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);
    void onPropertiesChanged(const QDBusMessage &message);
    void onSeeked(const QDBusMessage &message);

private:
    struct Player;

    void attach(const QString &service);
    void readAll(const QString &service);
    void readProperty(const QString &service, const QString &property);
    void readPosition(const QString &service);
    void readIdentity(const QString &service);
    [[nodiscard]] Player *playerByOwner(const QString &owner);
    void noteActivity(Player &player);
    void choosePlayer();
    void publish();
    void updateIdentity(const Player *player);
    void loadArtwork(const QString &url);
    void rebase(double seconds);
    void startTicker();
    void tick();
    void openSeekWindow();
    void closeSeekWindow();
    [[nodiscard]] double elapsedNow() const;

    std::optional<NowPlayingInfo> m_info;
    QImage m_artwork;
    QImage m_appIcon;
    QString m_appName;
    double m_displayElapsed = 0;

    bool m_running = false;
    QDBusConnection m_bus {QString()};
    Scheduler *m_scheduler = nullptr;
    std::function<double()> m_clock;
    QHash<QString, std::shared_ptr<Player>> m_players; // by bus name
    quint64 m_stamp = 0;
    QString m_followed;
    QString m_identityOf; // the player whose icon and name are published
    std::optional<NowPlayingDegraded::Rich> m_rich;
    QString m_lastTrackKey;
    std::optional<QString> m_lastArtUrl;
    quint64 m_artworkRequest = 0;
    std::unique_ptr<SerialQueue> m_artworkQueue;
    std::unique_ptr<ArtworkDownload> m_artworkDownload;
    QList<QSslCertificate> m_extraCaCertificates;
    bool m_loopbackArtworkAllowed = false;
    std::unique_ptr<ScheduledWork> m_ticker;
    // A player may send hundreds of Seeked signals a second (a short track on
    // loop): the first one shows at once, later ones within a tick only leave
    // their value here, and the newest is shown when the tick ends.
    std::unique_ptr<ScheduledWork> m_seekWindow;
    std::optional<double> m_pendingSeek;
    double m_pendingSeekAt = 0;
    quint64 m_pendingSeekEpoch = 0;
    quint64 m_positionEpoch = 0;
    double m_baseElapsed = 0;
    double m_baseAt = 0;
};

} // namespace brevane
