#include "app/media/lyrics_model.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(LyricsModelTest, CurrentLineShowsAFifthOfASecondEarly)
{
    LyricsModel lyrics;
    EXPECT_EQ(lyrics.currentLineIndex(10), std::nullopt) << "no lines";

    lyrics.setLines({{12.0, QStringLiteral("one")}, {15.5, QStringLiteral("two")},
        {15.5, QStringLiteral("too")}, {20.0, QStringLiteral("three")}});
    struct Row
    {
        double seconds;
        std::optional<qsizetype> index;
    };
    const Row rows[] = {
        {0, std::nullopt},
        {11.79, std::nullopt},
        {11.8, 0},
        {15.29, 0},
        {15.3, 2}, // the last of two lines with the same time
        {19.8, 3},
        {500, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(lyrics.currentLineIndex(row.seconds), row.index);
    }
}

} // namespace
} // namespace brevane
