#pragma once

#include "core/surface/display_identity.h"
#include "platform/screens/screens.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// The screens as the system reports them, turned into the screens the panels
// work with, and what changed between two such lists.
namespace brevane::ScreenLayout {

// One screen as Qt reports it: geometry in device-independent pixels with the
// origin at the top left of the virtual desktop, y down.
struct SystemScreen
{
    QString name = {};
    QRect geometry = {};
    QRect availableGeometry = {};
    // Window-system pixels per device-independent pixel. The screen's top left
    // is the same in both; only its size scales.
    double devicePixelRatio = 1.0;
    DisplayIdentity identity = {};
    // The strip the desktop keeps along the screen's top, in device-independent pixels.
    double topInset = 0;

    bool operator==(const SystemScreen &) const = default;
};

// The screens in AppKit coordinates: frames relative to the bottom left of
// the first (primary) screen, flipped with its height; no notch anywhere.
[[nodiscard]] QList<Screen> screens(const QList<SystemScreen> &primaryFirst);

struct Changes
{
    QStringList added = {};
    QStringList removed = {};
    QStringList changed = {};

    bool operator==(const Changes &) const = default;
};

// Screens matched by name: those only in `after` are added, those only in
// `before` removed, those in both with any other value different changed;
// each list in the order of the list it comes from.
[[nodiscard]] Changes changes(const QList<Screen> &before, const QList<Screen> &after);

} // namespace brevane::ScreenLayout
