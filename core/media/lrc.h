#pragma once

#include "core/media/lyric_line.h"

#include <QList>
#include <QStringView>

namespace brevane {

// Time-tagged lyrics text ("[01:02.50]a line") as the synced-lyrics service
// sends it. Pure.
namespace LRC {

// Every line's time tags become one entry each, ascending by time; entries
// with equal times keep their order in the text. A tag whose two pieces are
// not plain decimal numbers (metadata tags, three-part times, words) gives no
// time and is skipped; a line without a time adds nothing.
[[nodiscard]] QList<LyricLine> parse(QStringView text);

} // namespace LRC

} // namespace brevane
