#pragma once

#include "core/media/now_playing_info.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brevane {

// What is playing, with its artwork, the source application's icon and the
// position shown under it. This much is what the notch surface reads of it and
// sends it. Following the players and sending them commands come with the
// now-playing work itself; until then the published values are set from outside.
//
// One instance, made by the application shell; main thread only.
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
    Q_PROPERTY(double displayElapsed READ displayElapsed NOTIFY displayElapsedChanged FINAL)

public:
    explicit NowPlayingModel(QObject *parent = nullptr);
    ~NowPlayingModel() override;
    Q_DISABLE_COPY_MOVE(NowPlayingModel)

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

    // Seconds into the track as shown; 0 without a track.
    [[nodiscard]] double displayElapsed() const { return m_displayElapsed; }
    void setDisplayElapsed(double seconds);

    // A transport command: the command-line tool's command and the player's
    // verb ("previous-track"/"previous track", "toggle-play-pause"/"playpause",
    // "next-track"/"next track"). Does nothing until the players are followed.
    Q_INVOKABLE void send(const QString &command, const QString &appleScript);
    // Moves playback to `position` seconds. Does nothing until the players are followed.
    Q_INVOKABLE void seek(double position);

    [[nodiscard]] QVariant infoValue() const;

Q_SIGNALS:
    void infoChanged();
    void artworkChanged();
    void appIconChanged();
    void displayElapsedChanged();

private:
    std::optional<NowPlayingInfo> m_info;
    QImage m_artwork;
    QImage m_appIcon;
    double m_displayElapsed = 0;
};

} // namespace brevane
