#pragma once

#include <QString>

namespace brevane {

// Where the notification mirror stands, as Preferences shows it.
struct MirrorStatus
{
    enum class Kind {
        watching, // `records` notifications are in the notification database
        starting,
        noAccess,
        unrecognized,
    };
    Kind kind = Kind::starting;
    qint64 records = 0;

    [[nodiscard]] static MirrorStatus watching(qint64 records) { return {Kind::watching, records}; }
    [[nodiscard]] static MirrorStatus starting() { return {Kind::starting, 0}; }
    [[nodiscard]] static MirrorStatus noAccess() { return {Kind::noAccess, 0}; }
    [[nodiscard]] static MirrorStatus unrecognized() { return {Kind::unrecognized, 0}; }
    bool operator==(const MirrorStatus &) const = default;

    // The status line Preferences shows.
    [[nodiscard]] QString text() const;
};

} // namespace brevane
