#include "app/media/now_playing_model.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(NowPlayingModelTest, RepublishesOnlyWhenTheRecordChanges)
{
    NowPlayingModel nowPlaying;
    EXPECT_FALSE(nowPlaying.property("info").isValid());
    int changes = 0;
    QObject::connect(&nowPlaying, &NowPlayingModel::infoChanged, [&] { ++changes; });

    NowPlayingInfo info {.title = QStringLiteral("Song"), .playing = true, .elapsedTime = 10};
    nowPlaying.setInfo(info);
    // The player moving on through the track is no new record.
    info.elapsedTime = 12.5;
    nowPlaying.setInfo(info);
    EXPECT_EQ(changes, 1);
    info.playing = false;
    nowPlaying.setInfo(info);
    EXPECT_EQ(changes, 2);
    const QVariantMap value = nowPlaying.property("info").toMap();
    EXPECT_EQ(value.value(QStringLiteral("title")), QStringLiteral("Song"));
    EXPECT_EQ(value.value(QStringLiteral("playing")), false);
    EXPECT_FALSE(value.value(QStringLiteral("artist")).isValid());
    nowPlaying.setInfo(std::nullopt);
    EXPECT_EQ(changes, 3);
}

} // namespace
} // namespace brevane
