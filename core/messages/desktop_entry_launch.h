#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// How an installed application is started from its desktop entry, the way a desktop's launcher does
// (without files or URLs to open): the Linux counterpart of opening the app a mirrored notification
// came from. Pure: the caller reads the file and finds the program.
namespace brevane::DesktopEntryLaunch {

struct Entry
{
    // The unlocalised "Name" of the [Desktop Entry] group; empty when absent.
    QString name = {};
    // The program and its arguments from "Exec", quoting undone and field codes expanded: those for
    // files and URLs are dropped (nothing is opened), "%%" is "%", "%c" the name, "%k" the entry's
    // path, "%i" "--icon" and the icon when there is one. None when the entry starts nothing a card
    // can offer: not an application, hidden, run in a terminal, without Exec, or an Exec that is not
    // well formed (an unclosed quote, a field code the format does not know).
    std::optional<QStringList> command = std::nullopt;
    // "Path", the working directory, when it is absolute.
    std::optional<QString> workingDirectory = std::nullopt;

    bool operator==(const Entry &) const = default;
};

// `text` is the desktop file, `path` where it lies (for "%k").
[[nodiscard]] Entry read(QStringView text, const QString &path);

// The Exec value split into arguments, quoting undone, field codes left as written. None when a
// quote is not closed or a quoted argument holds an escape the format does not allow.
[[nodiscard]] std::optional<QStringList> splitExec(QStringView exec);

} // namespace brevane::DesktopEntryLaunch
