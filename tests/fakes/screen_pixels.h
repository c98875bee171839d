#pragma once

#include <QImage>
#include <QRgb>

#include <cmath>
#include <functional>

namespace brevane {

// The share of the image's pixels for which `is` holds; 0 for a null image.
inline double shareWhere(const QImage &image, const std::function<bool(QRgb)> &is)
{
    if (image.isNull())
        return 0.0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += is(image.pixel(x, y));
    }
    return double(count) / (double(image.width()) * image.height());
}

// The share of the image in exactly that colour.
inline double shareOf(const QImage &image, QRgb colour)
{
    return shareWhere(image, [colour](QRgb pixel) { return (pixel & 0xFFFFFF) == (colour & 0xFFFFFF); });
}

// Pixels light enough to be a card's text: the panels are dark, and without a compositor what they
// leave transparent shows black.
inline int lightPixels(const QImage &image)
{
    return int(std::lround(
        shareWhere(
            image, [](QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200; })
        * image.width() * image.height()));
}

// GNOME Shell's own grey, of its menus and popovers.
inline bool gnomeMenuGrey(QRgb pixel)
{
    return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) && qRed(pixel) > 0x28
        && qRed(pixel) < 0x40;
}

} // namespace brevane
