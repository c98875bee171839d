/*
 * Looks each name up in a fixed set and records it only when it is found there.
 */
#include "tests/fakes/recording_sounds.h"

namespace brevane {

using namespace Qt::StringLiterals;

bool RecordingSounds::play(const QString &name)
{
    // The match is exact: "glass" is refused.
    if (!knownNames().contains(name))
        return false;
    m_played.append(name);
    return true;
}

QSet<QString> RecordingSounds::knownNames()
{
    return {u"Glass"_s, u"Sosumi"_s, u"Tink"_s, u"Ping"_s, u"Hero"_s, u"Submarine"_s, u"Bottle"_s};
}

} // namespace brevane
