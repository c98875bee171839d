/*
 * Supplies the channel values of the shared colours. A QML property read and a C++ call run the
 * same function, so editing a literal here changes both sides together. Each call builds a new
 * QColor from floats in the order red, green, blue, alpha, and alpha has to stay between 0 and 1.
 * Since the properties are constant, QML bindings do not look for a later change of value.
 */
#include "app/base/palette.h"

namespace brevane {

Palette::Palette(QObject *parent)
    : QObject(parent)
{ }

Palette::~Palette() = default;

QColor Palette::accentViolet()
{
    return QColor::fromRgbF(0.541f, 0.424f, 1.0f, 1.0f);
}

QColor Palette::systemPrimary()
{
    return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f);
}

QColor Palette::systemSecondary()
{
    // The same white as the primary colour; only alpha differs. At 0.55 the surface behind
    // contributes 45 percent, so the result depends on what it is drawn over.
    return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.55f);
}

QColor Palette::emphasizedSecondary()
{
    return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.9f);
}

QColor Palette::emphasisRed()
{
    return QColor::fromRgbF(0.6f, 0.06f, 0.07f, 1.0f);
}

QColor Palette::emphasisOrange()
{
    return QColor::fromRgbF(0.72f, 0.34f, 0.02f, 1.0f);
}

QColor Palette::emphasisGreen()
{
    return QColor::fromRgbF(0.07f, 0.42f, 0.18f, 1.0f);
}

QColor Palette::halfBlack()
{
    return QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.5f);
}

QColor Palette::ultraThinMaterial()
{
    return QColor::fromRgbF(0.18f, 0.18f, 0.2f, 0.72f);
}

QColor Palette::vipRed()
{
    return QColor::fromRgbF(1.0f, 0.32f, 0.3f, 1.0f);
}

QColor Palette::meetingGreen()
{
    return QColor::fromRgbF(0.3f, 0.85f, 0.45f, 1.0f);
}

QColor Palette::breakTeal()
{
    return QColor::fromRgbF(0.35f, 0.8f, 0.85f, 1.0f);
}

QColor Palette::systemGreen()
{
    return QColor::fromRgbF(0.19f, 0.82f, 0.35f, 1.0f);
}

QColor Palette::systemRed()
{
    return QColor::fromRgbF(1.0f, 0.27f, 0.23f, 1.0f);
}

QColor Palette::systemOrange()
{
    return QColor::fromRgbF(1.0f, 0.62f, 0.04f, 1.0f);
}

QColor Palette::systemYellow()
{
    return QColor::fromRgbF(1.0f, 0.84f, 0.04f, 1.0f);
}

QColor Palette::systemCyan()
{
    return QColor::fromRgbF(0.39f, 0.82f, 1.0f, 1.0f);
}

QColor Palette::systemBlue()
{
    return QColor::fromRgbF(0.04f, 0.52f, 1.0f, 1.0f);
}

QColor Palette::systemPurple()
{
    return QColor::fromRgbF(0.75f, 0.35f, 0.95f, 1.0f);
}

QColor Palette::systemGray()
{
    return QColor::fromRgbF(0.56f, 0.56f, 0.58f, 1.0f);
}

QColor Palette::windowBackground()
{
    return QColor::fromRgbF(0.11f, 0.11f, 0.12f, 1.0f);
}

QColor Palette::lightAccent()
{
    // Every channel lies below the accent violet's, for instance 0.306 against 0.424 in green.
    return QColor::fromRgbF(0.408f, 0.306f, 0.878f, 1.0f);
}

} // namespace brevane
