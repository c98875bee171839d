#pragma once

#include <QString>
#include <QStringView>

namespace brevane {

// The two keys of a desktop file the now-playing tile shows: the
// application's name and its icon. Pure.
namespace DesktopEntryFields {

struct Fields
{
    // The unlocalised "Name" of the [Desktop Entry] group; empty when absent.
    QString name = {};
    // The unlocalised "Icon": a theme icon name, or a path as written.
    QString icon = {};

    bool operator==(const Fields &) const = default;
};

[[nodiscard]] Fields read(QStringView text);

} // namespace DesktopEntryFields

} // namespace brevane
