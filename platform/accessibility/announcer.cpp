/*
 * Gives the abstract base its out-of-line constructor and destructor; no state here.
 */
#include "platform/accessibility/announcer.h"

namespace brevane {

Announcer::Announcer(QObject *parent)
    : QObject(parent)
{ }

Announcer::~Announcer() = default;

} // namespace brevane
