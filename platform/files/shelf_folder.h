#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace brevane {

// The shelf's folder on disk: copies into it, its listing, and deletions
// from it. Every call blocks on the file system; run them off the main thread.
namespace ShelfFolder {

// Names of our own copies in progress start with this; they are never listed.
inline constexpr char kTemporaryPrefix[] = ".brevane-copy-";

struct CopyResult
{
    bool ok = false;
    // The errno of the failure; 0 for a refusal without one (a FIFO, a
    // device, a socket, or a folder that holds the shelf).
    int error = 0;
    // The name the copy got in the folder.
    QString storedName = {};
};

// Every call opens `folder` itself without following a link: with a link (or
// anything but a folder) in its place nothing is listed, copied or deleted.

// 0 when `folder` opens as a folder of its own; otherwise the errno (ENOTDIR
// when a symbolic link or a file has taken its place).
[[nodiscard]] int check(const QString &folder);

// Copies `source` into `folder` under a unique name: first to an exclusive
// temporary name in the folder, then renamed into place without replacing
// anything. Its modification time is kept. A folder is copied whole, its
// symbolic links as links (never followed); a link dropped on its own is
// stored as a link when it names an absolute path, and replaced by what it
// names when its target is relative (which would name something else in the
// shelf). Special files are refused, and so is a folder that contains
// `folder`. A failed copy leaves nothing behind.
[[nodiscard]] CopyResult copyInto(const QString &folder, const QString &source);

struct Entry
{
    QString name;
    // Invalid when it could not be read: listed last.
    QDateTime modified;
    // A folder itself (a link to one is no folder).
    bool directory = false;
};

// Every entry of `folder` but our temporary copies, hidden ones included,
// newest first (equal times by name); empty when the folder cannot be read.
[[nodiscard]] QList<Entry> list(const QString &folder);

// Deletes the entry `name` of `folder`: a link itself (never its target), a
// folder with everything in it, walked without following any link. Only a
// plain name of a direct entry is accepted. False when nothing was deleted.
bool remove(const QString &folder, const QString &name);

} // namespace ShelfFolder
} // namespace brevane
