#pragma once

#include "platform/sound/system_sounds.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace brevane {

class SerialQueue;

// Card sounds played off the main thread: the sounds (one libcanberra context) and the one serial
// queue that plays them ("com.brevane.sound") are made at the first sound, and every sound is
// played on that queue, so a burst of cards costs the main thread a queued call each and no more.
// The sounds themselves start a sound that still plays only once. Owned by the context; main
// thread. The sounds are made, used and destroyed on the queue alone.
class SoundPlayer : public SystemSounds
{
public:
    using MakeSounds = std::function<std::unique_ptr<SystemSounds>()>;
    using Resolves = std::function<bool(const QString &)>;

    // `resolves` tells at once whether a name is a sound at all (play()'s answer); `makeSounds`
    // makes the sounds on the queue at the first name that is.
    SoundPlayer(Resolves resolves, MakeSounds makeSounds);
    ~SoundPlayer() override;
    Q_DISABLE_COPY_MOVE(SoundPlayer)

    // Queues the sound; false (and nothing queued) for a name that is no sound. Whether it could
    // be played is the sounds' own to log.
    bool play(const QString &name) override;

private:
    const Resolves m_resolves;
    MakeSounds m_makeSounds;
    // Touched only on the queue.
    std::shared_ptr<std::unique_ptr<SystemSounds>> m_sounds;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace brevane
