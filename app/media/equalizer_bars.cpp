#include "app/media/equalizer_bars.h"

#include "core/media/audio_spectrum.h"

#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <span>

namespace brevane {

namespace {

// Where Qt Quick's `anchors.centerIn` puts the middle of an item `extent`
// long: an odd whole length centres on the pixel below the half.
double centreOf(double extent)
{
    const int whole = static_cast<int>(extent);
    return whole % 2 ? (extent + 1) / 2 : extent / 2;
}

} // namespace

EqualizerBars::EqualizerBars(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setImplicitSize(rowWidth() + 2 * kMargin, rowHeight() + 2 * kMargin);
}

EqualizerBars::~EqualizerBars() = default;

void EqualizerBars::setLevels(const QList<double> &levels)
{
    if (levels == m_levels)
        return;
    m_levels = levels;
    Q_EMIT levelsChanged();
    refresh();
}

void EqualizerBars::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged();
    refresh();
}

void EqualizerBars::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    refresh();
}

void EqualizerBars::setSeconds(double seconds)
{
    if (seconds == m_seconds)
        return;
    m_seconds = seconds;
    Q_EMIT secondsChanged();
    refresh();
}

void EqualizerBars::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    Q_EMIT colourChanged();
    refresh();
}

double EqualizerBars::level(int index) const
{
    return AudioSpectrum::barLevel(
        index, m_playing, m_active, std::span(m_levels.constData(), m_levels.size()), m_seconds);
}

void EqualizerBars::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    refresh();
}

void EqualizerBars::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    // Laid out and in a window: where its pixels fall is known from now on.
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        refresh();
}

void EqualizerBars::refresh()
{
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize size(
        static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    if (size.isEmpty())
        return;
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);

    // The picture goes to the screen at a whole pixel; the bars keep the
    // fraction of a pixel where the row really sits.
    const QPointF origin = mapToScene(QPointF(0, 0)) * ratio;
    const QPointF fraction(
        (origin.x() - std::round(origin.x())) / ratio, (origin.y() - std::round(origin.y())) / ratio);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (int index = 0; index < kBars; ++index) {
        const double shown = level(index);
        const double barHeight = kMinBarHeight + kBarTravel * shown;
        QColor top = m_colour;
        top.setAlphaF(static_cast<float>(kRestOpacity + (1 - kRestOpacity) * shown));
        QColor bottom = top;
        bottom.setAlphaF(static_cast<float>(top.alphaF() * kBottomOpacity));

        // As the software renderer draws a rounded rectangle with a
        // gradient: at its whole-pixel rectangle, the radius cut to whole
        // pixels, the gradient over that rectangle's height.
        const QRect bar = QRectF(0, 0, kBarWidth, barHeight).toAlignedRect();
        const int radius =
            static_cast<int>(std::floor(std::min(std::min(bar.width(), bar.height()) * 0.5, kBarWidth / 2)));
        QLinearGradient gradient(QPoint(0, 0), QPoint(0, bar.height()));
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter.save();
        painter.translate(fraction
            + QPointF(
                kMargin + index * (kBarWidth + kGap), kMargin + centreOf(kRowHeight) - centreOf(barHeight)));
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(bar), radius, radius);
        painter.restore();
    }
    painter.end();

    if (picture == m_picture)
        return;
    m_picture = std::move(picture);
    ++m_repaints;
    update();
}

void EqualizerBars::paint(QPainter *painter)
{
    painter->drawImage(QPointF(0, 0), m_picture);
}

} // namespace brevane
