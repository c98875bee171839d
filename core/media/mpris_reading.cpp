/*
 * Turns a player's property map into a Track, accepting a value only when its stored type is an
 * expected one. A missing key yields an invalid QVariant, which fails the same type checks as a
 * wrong type, so no separate lookup test is needed. Each metadata field is read on its own, so one
 * unusable field leaves the others intact. The map that merge keeps up to date has the shape read
 * expects.
 */
#include "core/media/mpris_reading.h"

#include <cmath>

namespace brevane::MprisReading {

namespace {

std::optional<QString> text(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return capped(value.toString());
}

// xesam:artist is a list of names; a single name is taken too.
std::optional<QString> artists(const QVariant &value)
{
    QStringList names;
    if (value.typeId() == QMetaType::QStringList) {
        names = value.toStringList();
    } else if (value.typeId() == QMetaType::QString) {
        names = {value.toString()};
    } else {
        return std::nullopt;
    }
    // QString() also equals empty strings that are not null, so empty entries never leave a stray
    // ", " in the joined text.
    names.removeAll(QString());
    if (names.isEmpty())
        return std::nullopt;
    return capped(names.join(u", "));
}

} // namespace

QString capped(const QString &text)
{
    if (text.size() <= kMaxTextLength)
        return text;
    qsizetype length = kMaxTextLength;
    // With 600 units, a high surrogate at index 511 has its partner at 512, beyond the cut, so
    // only 511 units are kept.
    if (text[length - 1].isHighSurrogate())
        --length;
    return text.left(length);
}

std::optional<double> seconds(const QVariant &micros)
{
    double value = 0;
    switch (micros.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        value = micros.toDouble();
        break;
    default:
        return std::nullopt;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return value / 1e6;
}

Track read(const QVariantMap &playerProperties)
{
    Track track;
    const QVariant status = playerProperties.value(QStringLiteral("PlaybackStatus"));
    // Set before the metadata check, so a player without a metadata map still reports its playing
    // state.
    track.playing = status.typeId() == QMetaType::QString && status.toString() == u"Playing";

    const QVariant metadataValue = playerProperties.value(QStringLiteral("Metadata"));
    if (metadataValue.typeId() != QMetaType::QVariantMap)
        return track;
    const QVariantMap metadata = metadataValue.toMap();
    track.title = text(metadata.value(QStringLiteral("xesam:title"))).value_or(QString());
    track.artist = artists(metadata.value(QStringLiteral("xesam:artist")));
    track.album = text(metadata.value(QStringLiteral("xesam:album")));
    // 215000000 microseconds gives 215; a zero or negative length leaves the duration absent.
    if (const std::optional<double> length = seconds(metadata.value(QStringLiteral("mpris:length")));
        length && *length > 0)
        track.duration = length;
    const QVariant artUrl = metadata.value(QStringLiteral("mpris:artUrl"));
    if (artUrl.typeId() == QMetaType::QString && !artUrl.toString().isEmpty()
        && artUrl.toString().size() <= kMaxArtUrlLength)
        track.artUrl = artUrl.toString();
    // Sent as an object path; the bus layer hands it over as its text.
    const QVariant trackId = metadata.value(QStringLiteral("mpris:trackid"));
    if (trackId.typeId() == QMetaType::QString && trackId.toString().startsWith(u'/'))
        track.trackId = capped(trackId.toString());
    return track;
}

void merge(QVariantMap &properties, const QVariantMap &changed, const QStringList &invalidated)
{
    for (auto it = changed.begin(); it != changed.end(); ++it)
        properties.insert(it.key(), it.value());
    // Removal runs second, so a name present in both arguments ends up removed.
    for (const QString &name : invalidated)
        properties.remove(name);
}

bool isDesktopFileId(const QString &id)
{
    if (id.isEmpty() || id.size() > 255 || id.contains(QStringLiteral("..")) || id.startsWith(u'.'))
        return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        // Explicit ASCII ranges, because QChar's own letter test would also let accented and
        // non-Latin letters in.
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'.' || u == u'-' || u == u'_';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace brevane::MprisReading
