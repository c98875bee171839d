#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The one way Brevane replaces a file it owns (settings, configuration, the
// card history). Everything is written to a private temporary file beside the
// destination, every write is checked, the file is flushed to disk and then
// renamed over the destination, and the folder is flushed too: the
// destination holds either its complete old content or the complete new one,
// never a short or empty file, also when the disk is full.
//
// Symbolic links are never followed at the destination or at its folder: a
// link there is refused with an error, so a planted link cannot redirect a
// write, and a link the user made is left as it is. Folders above the
// destination's own are the user's business and are taken as they are.
//
// Once the new file has its name, the save has happened: a folder that then
// cannot be flushed to disk does not make it a failure (the file holds the new
// content, and only a power loss before the system writes the folder could
// bring the old one back). That is logged here as what it is; every other
// failure is the caller's to report, in its own words.
//
// Files come out 0600; folders it creates are 0700. Any thread.
namespace brevane::AtomicFile {

// Why a write did not happen, and where it stopped.
struct WriteError
{
    enum class Step {
        folder, // the folder could not be made, opened or made private, or is a symbolic link
        target, // what is at the destination's name is a symbolic link
        create, // the temporary file could not be created
        write, // writing, flushing or closing the temporary file failed, or it came out short
        rename, // the temporary file could not take the destination's name
    };

    Step step = Step::write;
    int code = 0; // an errno value

    // What a person is told: the system's text for the code, or what a
    // refused symbolic link means.
    [[nodiscard]] QString description() const;

    bool operator==(const WriteError &) const = default;
};

// What to do with the destination's folder when it exists already. Missing
// folders are always created 0700.
enum class FolderMode {
    keep, // take it with whatever mode it has
    makePrivate, // set it to 0700 before writing (it is Brevane's own)
};

// Replaces the file at `path` with `bytes`. None when the file now holds them;
// otherwise the error, with the previous file unchanged and no temporary file
// left behind.
[[nodiscard]] std::optional<WriteError> write(
    const QString &path, const QByteArray &bytes, FolderMode folderMode = FolderMode::keep);

// Stands in for fsync() of the destination's folder (0, or -1 with errno set);
// an empty function puts the real one back.
void setFolderSyncForTesting(std::function<int(int fd)> sync);

} // namespace brevane::AtomicFile
