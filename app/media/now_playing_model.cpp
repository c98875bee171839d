#include "app/media/now_playing_model.h"

#include <QVariantMap>

namespace brevane {

namespace {

template<typename T>
QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

NowPlayingModel::NowPlayingModel(QObject *parent)
    : QObject(parent)
{ }

NowPlayingModel::~NowPlayingModel() = default;

void NowPlayingModel::setInfo(const std::optional<NowPlayingInfo> &info)
{
    if (m_info == info)
        return;
    m_info = info;
    Q_EMIT infoChanged();
}

void NowPlayingModel::setArtwork(const QImage &artwork)
{
    if (m_artwork == artwork)
        return;
    m_artwork = artwork;
    Q_EMIT artworkChanged();
}

void NowPlayingModel::setAppIcon(const QImage &icon)
{
    if (m_appIcon == icon)
        return;
    m_appIcon = icon;
    Q_EMIT appIconChanged();
}

void NowPlayingModel::setDisplayElapsed(double seconds)
{
    if (m_displayElapsed == seconds)
        return;
    m_displayElapsed = seconds;
    Q_EMIT displayElapsedChanged();
}

void NowPlayingModel::send(const QString &, const QString &) { }

void NowPlayingModel::seek(double) { }

QVariant NowPlayingModel::infoValue() const
{
    if (!m_info)
        return {};
    return QVariantMap {
        {QStringLiteral("title"), m_info->title},
        {QStringLiteral("artist"), optionalValue(m_info->artist)},
        {QStringLiteral("album"), optionalValue(m_info->album)},
        {QStringLiteral("playing"), m_info->playing},
        {QStringLiteral("duration"), optionalValue(m_info->duration)},
        {QStringLiteral("elapsedTime"), optionalValue(m_info->elapsedTime)},
        {QStringLiteral("bundleID"), optionalValue(m_info->bundleID)},
    };
}

} // namespace brevane
