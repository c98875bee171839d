#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The EDID the kernel exposes for a display output, under
// /sys/class/drm/card<N>-<connector>/edid.
namespace brevane::DrmEdid {

// Where the kernel lists its display connectors.
[[nodiscard]] QString defaultRoot();

// The kernel's names for an output the window system calls `connector`: the
// name itself and, for X11's "HDMI-<n>", the kernel's "HDMI-A-<n>".
[[nodiscard]] QStringList kernelConnectorNames(const QString &connector);

// The EDID of the first card (in name order) whose connector of that name has
// a non-empty one; empty when none has, or `root` cannot be read.
[[nodiscard]] QByteArray read(const QString &root, const QString &connector);

} // namespace brevane::DrmEdid
