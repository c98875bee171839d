#pragma once

#include <QList>
#include <QUrl>

#include <memory>

namespace brevane {

class UrlOpener;

// The desktop's file manager, asked to show files: each in a window of its
// folder, selected. Main thread.
class FileManager
{
public:
    virtual ~FileManager();

    // Shows the local files among `files`; other URLs are left out. Returns at
    // once: the file manager answers later, or the folders open instead.
    virtual void showItems(const QList<QUrl> &files) = 0;
};

// The freedesktop file-manager interface on the session bus, falling back to
// opening the folders through `opener`, which must outlive it.
[[nodiscard]] std::unique_ptr<FileManager> makeSystemFileManager(UrlOpener &opener);

} // namespace brevane
