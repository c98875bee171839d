/*
 * Maps a sound kind to a fixed sound name gated by its own setting, and picks an edge flash from a
 * card's fields; neither rule keeps state, so the caller has to remember which card flashed last.
 */
#include "core/cards/card_effects.h"

namespace brevane::CardEffects {

std::optional<QString> soundName(const std::optional<CardSound> &sound, const SoundSettings &settings)
{
    if (!settings.cardSounds || !sound)
        return std::nullopt;
    const auto [name, allowed] = [&]() -> std::pair<const char *, bool> {
        switch (*sound) {
        case CardSound::vip:
            return {"Glass", settings.vip};
        case CardSound::urgent:
            return {"Sosumi", settings.urgent};
        case CardSound::otp:
            return {"Tink", settings.otp};
        case CardSound::meeting:
            return {"Ping", settings.meeting};
        case CardSound::agentDone:
            return {"Hero", settings.agent};
        case CardSound::agentNeedsYou:
            return {"Submarine", settings.agent};
        case CardSound::timer:
            return {"Bottle", settings.timer};
        }
        // Reached only when the value matches no case above; the null name then ends in no sound
        // at the check below.
        return {nullptr, false};
    }();
    if (!name || !allowed)
        return std::nullopt;
    return QString::fromLatin1(name);
}

std::optional<CardFlash> flash(
    const ActivityItem &card, bool edgeFlashOn, const std::optional<QUuid> &lastFlashed)
{
    // An empty `lastFlashed` never equals an id, so the first card passes this half of the test.
    if (lastFlashed == card.id || !edgeFlashOn)
        return std::nullopt;
    if (card.flashStyle)
        return card.flashStyle;
    if (card.emphasized)
        return CardFlash::red;
    return std::nullopt;
}

} // namespace brevane::CardEffects
