#pragma once

#include "core/surface/surface_style.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The stored form of the per-display surface styles: one user-defaults
// dictionary from display key to the raw value of the chosen style. Only
// displays the user set have an entry, and entries are never removed.
namespace brevane::DisplaySurfaceStyles {

// The user-defaults key: "displaySurfaceStyles".
[[nodiscard]] QString defaultsKey();

// The stored dictionary when it is one and every value is a string; anything
// else (missing, another type, a single non-string value) gives no entries.
[[nodiscard]] QMap<QString, QString> decode(const QVariant &stored);

// The whole dictionary as the user defaults store it.
[[nodiscard]] QVariantMap encode(const QMap<QString, QString> &styles);

// The style stored for `displayKey` when it is a raw value; otherwise (no
// entry, or one such as "Tab") the default for a screen with or without a notch.
[[nodiscard]] SurfaceStyle style(
    const QMap<QString, QString> &styles, const QString &displayKey, bool hasNotch);

} // namespace brevane::DisplaySurfaceStyles
