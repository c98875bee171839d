#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace brevane {

// One active watch; destroying it ends the watch, and once the destructor has
// returned its handler is never called again.
class FileWatch
{
public:
    virtual ~FileWatch() = default;
};

// Change notifications for files and folders that other programs write (the
// Messages and notification databases, their folders and write-ahead logs).
// The watchers that use it decide what a change means; this layer only says
// that something changed at a path, and whether the path itself went away
// (deleted, moved or replaced), after which its watch is dead and must be
// made again on whatever now sits at the path.
class FileEvents
{
public:
    // `replaced`: the watched file or folder itself was deleted or moved (or
    // its file system went away); the watch delivers nothing more.
    using Handler = std::function<void(bool replaced)>;

    virtual ~FileEvents() = default;

    // Watches `path` (a file: its content and attributes; a folder: also what
    // is created, deleted or renamed in it). None when the path cannot be
    // watched (missing, no access). May be called from any thread; the
    // handler runs on the main thread, from its event loop: it must be quick
    // and must not call into this layer; hand the work to a queue.
    [[nodiscard]] virtual std::unique_ptr<FileWatch> watch(const QString &path, Handler handler) = 0;
};

// The Linux implementation over one inotify descriptor, read from the main
// thread's event loop when the kernel has an event (no thread of its own).
[[nodiscard]] std::unique_ptr<FileEvents> makeInotifyFileEvents();

} // namespace brevane
