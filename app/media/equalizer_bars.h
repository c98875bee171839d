#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The equalizer's row of bars as one picture: each bar a rounded stick,
// centred on the row, fading downwards, as tall and as bright as its level
// (the live level, the decorative wave or rest, as AudioSpectrum::barLevel
// decides). One item instead of a rectangle per bar: a level change runs no
// script per bar and repaints one small rectangle, and a change that would
// leave every pixel as it was repaints nothing.
//
// The bars are laid out as Qt Quick's software renderer laid out the row of
// rectangles this replaces (each centred as `anchors.centerIn` centres, drawn
// at its whole-pixel rectangle without antialiasing), so the picture is the
// same. Main (GUI) thread only, as every Qt Quick item.
class EqualizerBars : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<double> levels READ levels WRITE setLevels NOTIFY levelsChanged FINAL)
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY playingChanged FINAL)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(double seconds READ seconds WRITE setSeconds NOTIFY secondsChanged FINAL)
    Q_PROPERTY(QColor colour READ colour WRITE setColour NOTIFY colourChanged FINAL)
    // The row's own size, without the margin the picture keeps around it.
    Q_PROPERTY(double rowWidth READ rowWidth CONSTANT FINAL)
    Q_PROPERTY(double rowHeight READ rowHeight CONSTANT FINAL)

public:
    static constexpr int kBars = 28;
    static constexpr double kBarWidth = 3;
    static constexpr double kGap = 2.5;
    static constexpr double kRowHeight = 28;
    static constexpr double kMinBarHeight = 3;
    static constexpr double kBarTravel = 24;
    static constexpr double kRestOpacity = 0.4;
    static constexpr double kBottomOpacity = 0.55;
    // Around the row, for the whole pixels a bar at a fractional position touches.
    static constexpr double kMargin = 2;

    explicit EqualizerBars(QQuickItem *parent = nullptr);
    ~EqualizerBars() override;
    Q_DISABLE_COPY_MOVE(EqualizerBars)

    [[nodiscard]] const QList<double> &levels() const { return m_levels; }
    void setLevels(const QList<double> &levels);
    [[nodiscard]] bool playing() const { return m_playing; }
    void setPlaying(bool playing);
    [[nodiscard]] bool active() const { return m_active; }
    void setActive(bool active);
    [[nodiscard]] double seconds() const { return m_seconds; }
    void setSeconds(double seconds);
    [[nodiscard]] QColor colour() const { return m_colour; }
    void setColour(const QColor &colour);
    [[nodiscard]] static double rowWidth() { return kBars * kBarWidth + (kBars - 1) * kGap; }
    [[nodiscard]] static double rowHeight() { return kRowHeight; }

    // The row moved within its parent: where its pixels fall is to be taken again.
    Q_INVOKABLE void moved() { refresh(); }
    // Repaints asked for since the item was made.
    [[nodiscard]] int repaintsForTesting() const { return m_repaints; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void levelsChanged();
    void playingChanged();
    void activeChanged();
    void secondsChanged();
    void colourChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    [[nodiscard]] double level(int index) const;
    // Draws the bars afresh and asks for a repaint when the picture differs.
    void refresh();

    QList<double> m_levels;
    bool m_playing = false;
    bool m_active = false;
    double m_seconds = 0;
    QColor m_colour;
    QImage m_picture;
    int m_repaints = 0;
};

} // namespace brevane
