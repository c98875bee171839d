/*
 * Holds the base class's out-of-line members and makes X11 the source of workspace events for the
 * system.
 */
#include "platform/desktop/workspace_events.h"

#include "platform/desktop/workspace_events_x11.h"

namespace brevane {

WorkspaceEvents::WorkspaceEvents(QObject *parent)
    : QObject(parent)
{ }

WorkspaceEvents::~WorkspaceEvents() = default;

std::unique_ptr<WorkspaceEvents> makeSystemWorkspaceEvents()
{
    return std::make_unique<X11WorkspaceEvents>();
}

} // namespace brevane
