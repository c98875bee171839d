#pragma once

#include "core/cards/activity_item.h"

#include <QString>
#include <QUuid>

#include <optional>

// What a card does besides showing: the sound it plays and the edge flash it
// gives. Pure rules; the cards and surface features apply them to the cards
// they observe.
namespace brevane::CardEffects {

// The sound settings a card's sound depends on.
struct SoundSettings
{
    bool cardSounds = false; // the master switch
    bool vip = false;
    bool urgent = false;
    bool otp = false;
    bool meeting = false;
    bool agent = false; // finished and needs-you agent cards alike
    bool timer = false;
};

// The system sound a shown card plays: none without a sound, with card sounds
// off, or with the setting of its kind off. vip "Glass", urgent "Sosumi", otp
// "Tink", meeting "Ping", agentDone "Hero", agentNeedsYou "Submarine", timer
// "Bottle".
[[nodiscard]] std::optional<QString> soundName(
    const std::optional<CardSound> &sound, const SoundSettings &settings);

// The edge flash of a card that became current: its own flash style, or red
// for an emphasized card without one; none when edge flashes are off or when
// this card was the last one flashed (a card flashes at most once, however
// often it becomes current).
[[nodiscard]] std::optional<CardFlash> flash(
    const ActivityItem &card, bool edgeFlashOn, const std::optional<QUuid> &lastFlashed);

} // namespace brevane::CardEffects
