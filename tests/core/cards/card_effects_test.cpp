/*
 * Checks which sound and which edge flash a card may produce. CardEffects::soundName maps a sound
 * to a name if the settings allow it, and CardEffects::flash picks a colour from the card, the
 * flash setting and the id of the card that flashed last. Both take all they need as arguments and
 * answer std::nullopt for no effect.
 */
#include "core/cards/card_effects.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using CardEffects::SoundSettings;

SoundSettings allOn()
{
    return {.cardSounds = true,
        .vip = true,
        .urgent = true,
        .otp = true,
        .meeting = true,
        .agent = true,
        .timer = true};
}

TEST(CardEffectsTest, EachSoundFollowsItsOwnSettingAndTheMasterSwitch)
{
    struct Row
    {
        CardSound sound;
        // A pointer to member lets the loop switch off just this row's setting. Both agent sounds
        // point to the same one, so they go silent together.
        bool SoundSettings::*setting;
        const char *name;
    };
    const Row rows[] = {
        {CardSound::vip, &SoundSettings::vip, "Glass"},
        {CardSound::urgent, &SoundSettings::urgent, "Sosumi"},
        {CardSound::otp, &SoundSettings::otp, "Tink"},
        {CardSound::meeting, &SoundSettings::meeting, "Ping"},
        {CardSound::agentDone, &SoundSettings::agent, "Hero"},
        {CardSound::agentNeedsYou, &SoundSettings::agent, "Submarine"},
        {CardSound::timer, &SoundSettings::timer, "Bottle"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SoundSettings settings = allOn();
        EXPECT_EQ(CardEffects::soundName(row.sound, settings), QString::fromLatin1(row.name));
        settings.*row.setting = false;
        EXPECT_EQ(CardEffects::soundName(row.sound, settings), std::nullopt) << "its own setting is off";
        // Every other kind keeps its sound when this one is off.
        for (const Row &other : rows) {
            // Compares settings rather than sounds: with agent off, "Hero" and "Submarine" are
            // both silent, so neither may be expected to play.
            if (other.setting != row.setting) {
                EXPECT_EQ(CardEffects::soundName(other.sound, settings), QString::fromLatin1(other.name));
            }
        }
        // The row's own setting is still off from the step above. Without this reset the check
        // below would pass even if the master switch did nothing.
        settings = allOn();
        settings.cardSounds = false;
        EXPECT_EQ(CardEffects::soundName(row.sound, settings), std::nullopt) << "card sounds are off";
    }
    EXPECT_EQ(CardEffects::soundName(std::nullopt, allOn()), std::nullopt) << "a card without a sound";
}

TEST(CardEffectsTest, FlashComesFromTheStyleOrEmphasisOncePerCard)
{
    const QUuid id = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    struct Row
    {
        const char *name;
        std::optional<CardFlash> style;
        bool emphasized;
        bool edgeFlashOn;
        // Only an id equal to the card's own suppresses the flash; a different id or none lets it
        // through.
        std::optional<QUuid> lastFlashed;
        std::optional<CardFlash> flash;
    };
    const Row rows[] = {
        {"plain card", std::nullopt, false, true, std::nullopt, std::nullopt},
        {"emphasized: red", std::nullopt, true, true, std::nullopt, CardFlash::red},
        {"own style wins over emphasis", CardFlash::green, true, true, std::nullopt, CardFlash::green},
        {"own style without emphasis", CardFlash::orange, false, true, other, CardFlash::orange},
        {"edge flashes off", CardFlash::orange, true, false, std::nullopt, std::nullopt},
        {"this card flashed last", CardFlash::orange, true, true, id, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ActivityItem card;
        // Every row uses the same id, so that the last row's lastFlashed matches the card.
        card.id = id;
        card.flashStyle = row.style;
        card.emphasized = row.emphasized;
        EXPECT_EQ(CardEffects::flash(card, row.edgeFlashOn, row.lastFlashed), row.flash);
    }
}

} // namespace
} // namespace brevane
