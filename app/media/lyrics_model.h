#pragma once

#include "core/media/lyric_line.h"
#include "core/media/now_playing_info.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brevane {

// Time-synced lyrics of the track that plays. This much is what the notch
// surface reads of it and asks of it. Looking lyrics up comes with the lyrics
// work itself; until then the lines are set from outside.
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
    explicit LyricsModel(QObject *parent = nullptr);
    ~LyricsModel() override;
    Q_DISABLE_COPY_MOVE(LyricsModel)

    // The current track's lines, ascending by time; empty without lyrics.
    [[nodiscard]] const QList<LyricLine> &lines() const { return m_lines; }
    void setLines(const QList<LyricLine> &lines);

    // Shows the lyrics of `info`'s track. Does nothing until lyrics are looked up.
    void load(const std::optional<NowPlayingInfo> &info);

    // The last line whose time is at most `seconds` + 0.2 (lines show a hair
    // early); none without lines or before the first one.
    [[nodiscard]] std::optional<qsizetype> currentLineIndex(double seconds) const;

    [[nodiscard]] QVariantList linesValue() const;

Q_SIGNALS:
    void linesChanged();

private:
    QList<LyricLine> m_lines;
};

} // namespace brevane
