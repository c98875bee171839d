#pragma once

#include <QString>
#include <QUrl>

namespace brevane {

// One file on the shelf: a file in the shelf folder. Identified by its path.
struct ShelfItem
{
    QUrl url = {};
    // The file's MIME type by its name ("inode/directory" for a folder), which
    // picks its icon; empty when unknown.
    QString mimeType = {};

    [[nodiscard]] QString id() const { return url.path(); }

    bool operator==(const ShelfItem &) const = default;
};

} // namespace brevane
