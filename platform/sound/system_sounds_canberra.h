#pragma once

#include "platform/sound/system_sounds.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct ca_context;

namespace brevane {

// Card sounds from the freedesktop sound theme through libcanberra: each name
// plays one theme event, and a sound asked for while it still plays is that
// same sound (it is not started again). The context is made at the first name that resolves
// and opened by libcanberra on that first play; libcanberra plays on threads of
// its own, so play() returns once the sound has started. Without a working
// backend (no sound device or server) nothing plays, and that is logged once
// per instance, not once per card; ALSA's own error reports are kept off
// stderr (they go to the debug log). Owned by the shell; main thread.
class CanberraSystemSounds : public SystemSounds
{
public:
    // `driver` picks a libcanberra backend by name ("alsa", "pulse"); empty
    // lets libcanberra choose as it does for every desktop program.
    explicit CanberraSystemSounds(const QByteArray &driver = {});
    ~CanberraSystemSounds() override;
    Q_DISABLE_COPY_MOVE(CanberraSystemSounds)

    bool play(const QString &name) override;

    // The theme event a sound name plays ("Glass" -> "message-new-instant");
    // nullopt for a name that is none of the seven.
    [[nodiscard]] static std::optional<QString> eventId(const QString &name);

    // Sounds handed to the backend so far; a play of a sound that was still playing starts none.
    [[nodiscard]] int soundsStartedForTesting() const { return m_started; }

private:
    [[nodiscard]] static int soundIndex(const QString &name);
    void reportUnavailable(int error);

    const QByteArray m_driver;
    ca_context *m_context = nullptr;
    // Whether the backend's module is kept loaded for the threads that outlive the context.
    bool m_backendPinned = false;
    bool m_reportedUnavailable = false;
    int m_started = 0;
};

} // namespace brevane
