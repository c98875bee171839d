/*
 * Answers colour requests from views, taking the accents from the palette and the named colours
 * from a fixed table of light and dark pairs. Nothing is cached or signalled, so a view has to ask
 * again with the other `dark` value when its appearance changes.
 */
#include "app/prefs/settings_kit.h"

#include "app/base/palette.h"

#include <array>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// Plain views and packed RGB values, which let the whole table be built at compile time.
struct NamedColour
{
    QStringView name;
    QRgb light;
    QRgb dark;
};

// The desktop's standard colours in their light and dark variants.
constexpr std::array<NamedColour, 12> kNamed = {{
    {u"gray", qRgb(142, 142, 147), qRgb(142, 142, 147)},
    {u"blue", qRgb(0, 122, 255), qRgb(10, 132, 255)},
    {u"indigo", qRgb(88, 86, 214), qRgb(94, 92, 230)},
    {u"orange", qRgb(255, 149, 0), qRgb(255, 159, 10)},
    {u"red", qRgb(255, 59, 48), qRgb(255, 69, 58)},
    {u"purple", qRgb(175, 82, 222), qRgb(191, 90, 242)},
    {u"teal", qRgb(48, 176, 199), qRgb(64, 200, 224)},
    {u"brown", qRgb(162, 132, 94), qRgb(172, 142, 104)},
    {u"mint", qRgb(0, 199, 190), qRgb(99, 230, 226)},
    {u"green", qRgb(52, 199, 89), qRgb(48, 209, 88)},
    {u"pink", qRgb(255, 45, 85), qRgb(255, 55, 95)},
    {u"yellow", qRgb(255, 204, 0), qRgb(255, 214, 10)},
}};

} // namespace

SettingsKit::SettingsKit(QObject *parent)
    : QObject(parent)
{ }

SettingsKit::~SettingsKit() = default;

QColor SettingsKit::accent(bool dark)
{
    // The dark accent is the same violet that accentFixed() gives whatever the appearance.
    return dark ? Palette::accentViolet() : Palette::lightAccent();
}

QColor SettingsKit::accentFixed()
{
    return Palette::accentViolet();
}

QColor SettingsKit::named(const QString &name, bool dark)
{
    // The match is exact and case-sensitive: "blue" with dark set gives (10, 132, 255), while
    // "Blue" matches no entry.
    for (const NamedColour &colour : kNamed)
        if (colour.name == name)
            return QColor(dark ? colour.dark : colour.light);
    // The fallback is whatever stands first in kNamed, so gray must stay at the front.
    return QColor(dark ? kNamed.front().dark : kNamed.front().light);
}

} // namespace brevane
