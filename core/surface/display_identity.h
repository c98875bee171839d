#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace brevane {

// What identifies a display across launches and reconnections, as the system
// exposes it: the connector it is plugged into and the numbers its EDID
// carries. Made by the screens layer; keyed by displayKey().
struct DisplayIdentity
{
    // The output's connector name ("eDP-1", "HDMI-A-1", "card0-DP-2"); empty
    // when the system names none.
    QString connector = {};
    // The EDID's manufacturer id (the packed three-letter code, big-endian),
    // product code and serial number; 0 where unknown.
    quint32 vendorNumber = 0;
    quint32 modelNumber = 0;
    quint32 serialNumber = 0;
    // The display's name as shown to the user.
    QString localizedName = {};
    // Where the display sits in the desktop with its size, in the window system's pixels, and its
    // physical size in millimetres (empty where unknown): what still tells displays apart where the
    // system hides both connector and EDID, as XWayland does.
    QRect bounds = {};
    QSize physicalSize = {};

    bool operator==(const DisplayIdentity &) const = default;
};

// An identity with the three numbers read from `edid` (the base block, as
// /sys/class/drm/<card>-<connector>/edid or the RandR "EDID" property gives
// it); all three stay 0 when `edid` is shorter than 128 bytes or lacks the
// EDID header.
[[nodiscard]] DisplayIdentity displayIdentity(
    const QString &connector, const QByteArray &edid, const QString &localizedName);

// Embedded panels: connectors of type eDP, LVDS or DSI (any case, also with a
// "card<N>-" prefix as the kernel names them).
[[nodiscard]] bool isBuiltInConnector(QStringView connector);

// Outputs as XWayland names them ("XWAYLAND0"): numbered in the order the
// compositor announced its monitors, so the same name can be another monitor
// at the next start.
[[nodiscard]] bool isXWaylandConnector(QStringView connector);

// The key a display's style is stored under: the localized name when no
// connector is known; "builtin" for a built-in panel; otherwise vendor, model
// and serial in decimal joined by "-" when any is non-zero; else, for an
// XWayland output, "xwayland:" with its bounds ("1512x982+0+0") and physical
// size ("222x125mm") where known, and its name before them when it has one of
// its own; else the localized name. Two identical monitors whose serials read 0
// share a key.
[[nodiscard]] QString displayKey(const DisplayIdentity &identity);

} // namespace brevane
