#pragma once

#include "platform/sound/system_sounds.h"

#include <QSet>
#include <QStringList>

namespace brevane {

// Keeps the name of every sound asked for instead of playing it. Answers true
// for the seven card sounds the desktop's theme resolves and false for any
// other name, which it records nowhere, as a real backend would play nothing.
class RecordingSounds : public SystemSounds
{
public:
    bool play(const QString &name) override;

    // The names played, oldest first.
    [[nodiscard]] const QStringList &played() const { return m_played; }
    void clear() { m_played.clear(); }

    // Names that resolve: "Glass", "Sosumi", "Tink", "Ping", "Hero", "Submarine", "Bottle".
    [[nodiscard]] static QSet<QString> knownNames();

private:
    QStringList m_played;
};

} // namespace brevane
