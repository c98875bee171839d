/*
 * Reduces a now-playing record to a comparable state and decides from two such states whether a
 * glance is due.
 */
#include "core/surface/music_state.h"

namespace brevane {

MusicState musicState(const std::optional<NowPlayingInfo> &info)
{
    if (!info)
        return {};
    // Without a separator, "ab" by "c" and "a" by "bc" would count as the same track.
    const QChar separator(0x1F);
    return {info->playing,
        info->title + separator + info->artist.value_or(QString()) + separator
            + info->album.value_or(QString())};
}

bool musicGlanceDue(const MusicState &last, const MusicState &next)
{
    return next.playing && (!last.playing || last.track != next.track);
}

} // namespace brevane
