#pragma once

#include "core/media/lyric_line.h"
#include "core/media/now_playing_info.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <unordered_map>

class QNetworkAccessManager;
class QNetworkReply;

namespace brevane {

class Scheduler;
class ScheduledWork;
class SerialQueue;
class UserDefaults;

// Time-synced lyrics of the track that plays, looked up over HTTPS at the
// synced-lyrics service (its host is the user-defaults value "lyricsHost")
// and kept per track for the life of the application. The user can switch
// them off with "showLyrics". The answer is parsed on a queue of its own; a
// late answer for a track that is no longer current only fills the cache.
//
// One instance, made by the application shell; main thread only.
class LyricsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one lyrics model")
    // For QML: a list of maps with "time" and "text".
    Q_PROPERTY(QVariantList lines READ linesValue NOTIFY linesChanged FINAL)

public:
    // The service used when "lyricsHost" is not set.
    static constexpr const char *kDefaultHost = "lrclib.net";
    static constexpr const char *kUserAgent = "Brevane Linux notch app";
    static constexpr double kTimeout = 12;
    // A bigger answer is dropped: no lyrics are that long.
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;
    // The cache is emptied when it holds more entries than this.
    static constexpr qsizetype kMaxCacheEntries = 200;

    explicit LyricsModel(QObject *parent = nullptr);
    ~LyricsModel() override;
    Q_DISABLE_COPY_MOVE(LyricsModel)

    // Lets the model look lyrics up: `defaults` holds the switch and the host,
    // `scheduler` runs the request deadline. Both must outlive the model.
    void start(UserDefaults &defaults, Scheduler &scheduler);

    // The current track's lines, ascending by time; empty without lyrics.
    [[nodiscard]] const QList<LyricLine> &lines() const { return m_lines; }
    void setLines(const QList<LyricLine> &lines);

    // Shows the lyrics of `info`'s track: from the cache, or looked up (the
    // lines stay empty until the answer comes). Nothing happens for the track
    // already shown or being looked up, nor before start().
    void load(const std::optional<NowPlayingInfo> &info);
    // For QML: the now-playing model's "info" map (null for none).
    Q_INVOKABLE void loadInfo(const QVariant &info);

    // The last line whose time is at most `seconds` + 0.2 (lines show a hair
    // early); none without lines or before the first one.
    [[nodiscard]] std::optional<qsizetype> currentLineIndex(double seconds) const;
    // For QML: the same, -1 for none.
    Q_INVOKABLE int currentLineIndexAt(double seconds) const;

    [[nodiscard]] QVariantList linesValue() const;

    // Certificates trusted besides the system's (a test's own authority).
    void setExtraCaCertificatesForTesting(const QList<QSslCertificate> &certificates);
    [[nodiscard]] qsizetype cacheSizeForTesting() const { return m_cache.size(); }

Q_SIGNALS:
    void linesChanged();

private:
    [[nodiscard]] bool lyricsEnabled() const;
    void fetch(
        const QString &title, const QString &artist, std::optional<double> duration, const QString &key);
    void finished(QNetworkReply *reply, const QString &key);
    void store(const QList<LyricLine> &lines, const QString &key);

    QList<LyricLine> m_lines;
    QString m_currentKey;
    QHash<QString, QList<LyricLine>> m_cache;
    UserDefaults *m_defaults = nullptr;
    Scheduler *m_scheduler = nullptr;
    QList<QSslCertificate> m_extraCertificates;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<SerialQueue> m_parseQueue;
    std::unordered_map<QNetworkReply *, std::unique_ptr<ScheduledWork>> m_deadlines;
};

} // namespace brevane
