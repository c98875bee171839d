/*
 * Picks a player in two passes, first by latest start among those playing, then by latest
 * activity.
 */
#include "core/media/player_choice.h"

namespace brevane::PlayerChoice {

std::optional<QString> followed(const QList<Player> &players)
{
    const Player *best = nullptr;
    for (const Player &player : players) {
        if (player.playing && (!best || player.startedPlaying > best->startedPlaying))
            best = &player;
    }
    if (best)
        return best->service;
    // Reached only with nobody playing, so best is still null and this pass starts fresh.
    for (const Player &player : players) {
        if (!best || player.lastActive > best->lastActive)
            best = &player;
    }
    if (best)
        return best->service;
    return std::nullopt;
}

} // namespace brevane::PlayerChoice
