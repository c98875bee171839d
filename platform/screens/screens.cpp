/*
 * Answers lookups by name and the primary height from whatever the derived class's screens()
 * returns at that moment, holding no list of its own.
 */
#include "platform/screens/screens.h"

namespace brevane {

Screens::Screens(QObject *parent)
    : QObject(parent)
{ }

Screens::~Screens() = default;

std::optional<Screen> Screens::screen(const QString &name) const
{
    for (const Screen &screen : screens()) {
        if (screen.name == name)
            return screen;
    }
    return std::nullopt;
}

double Screens::primaryHeight() const
{
    const QList<Screen> all = screens();
    return all.isEmpty() ? 0.0 : all.first().geometry.frame.height();
}

} // namespace brevane
