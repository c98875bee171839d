// Feeds arbitrary lyrics text, as the synced-lyrics service might send it, through the time-tag
// parser, and checks what every answer promises: finite times of at least 0 in ascending order,
// texts without a line feed.

#include "core/media/lrc.h"
#include "fuzz/fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace brevane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<LyricLine> lines = LRC::parse(text);
    double previous = 0;
    for (const LyricLine &line : lines) {
        FUZZ_CHECK(std::isfinite(line.time));
        FUZZ_CHECK(line.time >= previous);
        FUZZ_CHECK(!line.text.contains(u'\n'));
        for (const QChar blank : {QChar(u' '), QChar(u'\t')})
            FUZZ_CHECK(!line.text.startsWith(blank) && !line.text.endsWith(blank));
        previous = line.time;
    }
    return 0;
}
