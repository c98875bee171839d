#pragma once

#include <QString>

#include <memory>

namespace brevane {

// Named system sounds ("Glass", "Sosumi", "Tink", "Ping", "Hero", "Submarine",
// "Bottle"), each played once, without waiting for it to end.
class SystemSounds
{
public:
    virtual ~SystemSounds();

    // Plays the sound of that name; false (and nothing plays) when the name
    // does not resolve to a sound here.
    virtual bool play(const QString &name) = 0;
};

// The freedesktop sound theme through libcanberra, played off the main thread.
[[nodiscard]] std::unique_ptr<SystemSounds> makeSystemSounds();

} // namespace brevane
