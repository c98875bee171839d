#include "app/media/lyrics_model.h"

#include <QVariantMap>

namespace brevane {

namespace {

// How far ahead of its time a line already counts as current.
constexpr double kLead = 0.2;

} // namespace

LyricsModel::LyricsModel(QObject *parent)
    : QObject(parent)
{ }

LyricsModel::~LyricsModel() = default;

void LyricsModel::setLines(const QList<LyricLine> &lines)
{
    if (m_lines == lines)
        return;
    m_lines = lines;
    Q_EMIT linesChanged();
}

void LyricsModel::load(const std::optional<NowPlayingInfo> &) { }

std::optional<qsizetype> LyricsModel::currentLineIndex(double seconds) const
{
    const double position = seconds + kLead;
    // Walks forward and stops before the first line that lies ahead: with the
    // lines in order, the last line whose time is at most the position.
    std::optional<qsizetype> index;
    for (qsizetype i = 0; i < m_lines.size() && m_lines[i].time <= position; ++i)
        index = i;
    return index;
}

QVariantList LyricsModel::linesValue() const
{
    QVariantList list;
    list.reserve(m_lines.size());
    for (const LyricLine &line : m_lines)
        list.append(QVariantMap {{QStringLiteral("time"), line.time}, {QStringLiteral("text"), line.text}});
    return list;
}

} // namespace brevane
