#pragma once

#include "app/media/shelf_model.h"

#include <QList>
#include <QUrl>

namespace brevane {

// The shelf as the expanded panel meets it, keeping every list of files handed
// to it, one entry per call. QML calls the model's commands by name, so this
// add() is the one a drop on the panel reaches.
class RecordingShelf : public ShelfModel
{
    Q_OBJECT

public:
    using ShelfModel::ShelfModel;
    ~RecordingShelf() override;
    Q_DISABLE_COPY_MOVE(RecordingShelf)

    Q_INVOKABLE void add(const QList<QUrl> &urls) { calls.append(urls); }

    QList<QList<QUrl>> calls;
};

} // namespace brevane
