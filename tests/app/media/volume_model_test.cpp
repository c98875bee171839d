#include "app/media/volume_model.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(VolumeModelTest, SetPublishesTheClampedLevelAtOnce)
{
    VolumeModel volume;
    EXPECT_EQ(volume.level(), 0.5);
    EXPECT_TRUE(volume.hasVolumeControl());
    int changes = 0;
    QObject::connect(&volume, &VolumeModel::levelChanged, [&] { ++changes; });

    struct Row
    {
        double volume;
        double level;
        int changes;
    };
    const Row rows[] = {
        {0.5, 0.5, 0}, // unchanged
        {0.75, 0.75, 1},
        {1.4, 1.0, 2},
        {1.0, 1.0, 2},
        {-0.2, 0.0, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.volume);
        volume.set(row.volume, true);
        EXPECT_EQ(volume.level(), row.level);
        EXPECT_EQ(changes, row.changes);
    }
}

} // namespace
} // namespace brevane
