#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace brevane::LoginUnit {

// What starts Brevane at login. Where a systemd user manager runs, the user unit "brevane.service"
// starts it with the graphical session and again whenever it exits with a failure (the exit status 2
// of an unclaimed shutdown, a crash) but not after a clean exit (Quit). Where none runs, an XDG
// autostart entry starts it at login, without crash recovery. Pure.

inline constexpr QStringView unitName = u"brevane.service";
inline constexpr QStringView autostartName = u"brevane.desktop";

// The unit file for the executable at `executable`; none when that is not an absolute path or holds
// a character systemd refuses in an executable's name (quotes, backslashes, control characters).
[[nodiscard]] std::optional<QByteArray> renderUnit(const QString &executable);
// The autostart entry for the same.
[[nodiscard]] QByteArray renderAutostartEntry(const QString &executable);

// Lowercase hexadecimal SHA-256 of `bytes`, 64 characters.
[[nodiscard]] QString fingerprint(const QByteArray &bytes);

// What `systemctl --user show -p LoadState,UnitFileState,NeedDaemonReload` said of the unit.
struct ShownState
{
    QString loadState;
    QString unitFileState;
    bool needDaemonReload = false;
    bool operator==(const ShownState &) const = default;

    // The user manager holds the unit as it is on disk and will start it at login.
    [[nodiscard]] bool hasCurrentJob() const
    {
        return loadState == u"loaded" && unitFileState == u"enabled" && !needDaemonReload;
    }
};
[[nodiscard]] ShownState parseShown(const QByteArray &output);

} // namespace brevane::LoginUnit
