/*
 * Decides whether an update without artist or artwork still belongs to the last complete track.
 * Artwork, an artist or a different player each settle the answer as normal before the title is
 * looked at. A title holding the joiner is split and compared with the rich track's title and
 * artist; any other title is compared with the player's name.
 */
#include "core/media/now_playing_degraded.h"

namespace brevane::NowPlayingDegraded {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Spaces and tabs only: a line break inside a half is kept, as the player sent it.
QString trimBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text.toString();
}

Outcome plain(Outcome::Kind kind)
{
    return Outcome {.kind = kind};
}

} // namespace

Outcome classify(const QString &title, const std::optional<QString> &artist, bool hasArtwork,
    const std::optional<QString> &bundleID, const std::optional<QString> &appName,
    const std::optional<Rich> &rich)
{
    if (hasArtwork)
        return plain(Outcome::Kind::normal);
    if (!artist.value_or(QString()).trimmed().isEmpty())
        return plain(Outcome::Kind::normal);
    // The rich track can only explain updates from the player that sent it.
    if (!bundleID || !rich || *bundleID != rich->bundleID)
        return plain(Outcome::Kind::normal);

    const QString trimmedTitle = title.trimmed();
    // The first joiner splits, so "A • B • C" gives the title "A" and the artist "B • C".
    const qsizetype at = trimmedTitle.indexOf(joiner);
    if (at >= 0) {
        const QString left = trimBlanks(QStringView(trimmedTitle).left(at));
        const QString right = trimBlanks(QStringView(trimmedTitle).mid(at + joiner.size()));
        if (left.isEmpty() || right.isEmpty())
            return plain(Outcome::Kind::normal);
        if (left == rich->title && right == rich->artist)
            return plain(Outcome::Kind::sameTrack);
        return Outcome {.kind = Outcome::Kind::newTrack, .title = left, .artist = right};
    }

    if (!appName)
        return plain(Outcome::Kind::normal);
    const QString name = trimBlanks(*appName);
    if (name.isEmpty())
        return plain(Outcome::Kind::normal);
    // The added space keeps the name "Play" from matching the title "Playground".
    if (trimmedTitle == name || trimmedTitle.startsWith(name + u' '))
        return plain(Outcome::Kind::sameTrack);
    return plain(Outcome::Kind::normal);
}

} // namespace brevane::NowPlayingDegraded
