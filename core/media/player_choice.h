#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace brevane {

// Which of the media players on the session bus the now-playing model
// follows. Pure: the model keeps the stamps (any increasing counter).
namespace PlayerChoice {

struct Player
{
    // The player's bus name ("org.mpris.MediaPlayer2.mpv").
    QString service;
    bool playing = false;
    // When it last went from not playing to playing; 0 when never.
    quint64 startedPlaying = 0;
    // When it last reported anything (arrival, status, track); 0 when never.
    quint64 lastActive = 0;
};

// The player that most recently started playing among those playing, else
// the one last active; none without players. Ties go to the first listed.
[[nodiscard]] std::optional<QString> followed(const QList<Player> &players);

} // namespace PlayerChoice

} // namespace brevane
