/*
 * Holds each display's chosen style in a map read from user defaults once, at construction;
 * lookups use the map, and changes update it before the stored dictionary.
 */
#include "app/surface/display_prefs.h"

#include "core/surface/display_surface_styles.h"
#include "platform/screens/screens.h"

namespace brevane {

DisplayPrefs::DisplayPrefs(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_styles(DisplaySurfaceStyles::decode(defaults.object(DisplaySurfaceStyles::defaultsKey())))
{ }

DisplayPrefs::~DisplayPrefs() = default;

QString DisplayPrefs::key(const Screen &screen)
{
    return screen.displayKey();
}

SurfaceStyle DisplayPrefs::style(const Screen &screen) const
{
    return DisplaySurfaceStyles::style(m_styles, key(screen), screen.hasNotch());
}

void DisplayPrefs::setStyle(SurfaceStyle style, const Screen &screen)
{
    const QString displayKey = key(screen);
    const QString raw = rawValue(style);
    // Must precede the insert; a display without an entry reads as an empty string, not as its
    // default style.
    const bool changed = m_styles.value(displayKey) != raw;
    m_styles.insert(displayKey, raw);
    // Directly connected slots already read the new style from the map, but user defaults still
    // hold the old dictionary.
    if (changed)
        Q_EMIT stylesChanged();
    m_defaults.setValue(DisplaySurfaceStyles::defaultsKey(), DisplaySurfaceStyles::encode(m_styles));
}

QVariantMap DisplayPrefs::stylesValue() const
{
    return DisplaySurfaceStyles::encode(m_styles);
}

} // namespace brevane
