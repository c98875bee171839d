#include "platform/sound/sound_player.h"

#include "platform/dispatch/serial_queue.h"

#include <utility>

namespace brevane {

SoundPlayer::SoundPlayer(Resolves resolves, MakeSounds makeSounds)
    : m_resolves(std::move(resolves))
    , m_makeSounds(std::move(makeSounds))
    , m_sounds(std::make_shared<std::unique_ptr<SystemSounds>>())
{ }

SoundPlayer::~SoundPlayer()
{
    if (!m_queue)
        return;
    // The sounds end on the queue they played on (their context waits for what still plays), then
    // the queue drains and its thread ends.
    m_queue->async([sounds = m_sounds] { sounds->reset(); });
    m_queue.reset();
}

bool SoundPlayer::play(const QString &name)
{
    if (!m_resolves(name))
        return false;
    if (!m_queue)
        m_queue = std::make_unique<SerialQueue>(QStringLiteral("com.brevane.sound"));
    m_queue->async([sounds = m_sounds, make = m_makeSounds, name] {
        if (!*sounds)
            *sounds = make();
        if (*sounds)
            (void)(*sounds)->play(name);
    });
    return true;
}

} // namespace brevane
