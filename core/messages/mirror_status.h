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
        // No notification database: the desktop's stream and the phone are the
        // sources; `records` desktop and `phone` phone notifications seen so far.
        following,
    };
    Kind kind = Kind::starting;
    qint64 records = 0;
    qint64 phone = 0;

    [[nodiscard]] static MirrorStatus watching(qint64 records) { return {Kind::watching, records, 0}; }
    [[nodiscard]] static MirrorStatus starting() { return {Kind::starting, 0, 0}; }
    [[nodiscard]] static MirrorStatus noAccess() { return {Kind::noAccess, 0, 0}; }
    [[nodiscard]] static MirrorStatus unrecognized() { return {Kind::unrecognized, 0, 0}; }
    [[nodiscard]] static MirrorStatus following(qint64 desktop, qint64 phone = 0)
    {
        return {Kind::following, desktop, phone};
    }
    bool operator==(const MirrorStatus &) const = default;

    // The status line Preferences shows.
    [[nodiscard]] QString text() const;
};

} // namespace brevane
