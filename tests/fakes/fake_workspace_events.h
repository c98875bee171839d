/*
 * Turns two plain calls into the base class's signals, so a test decides when each one is emitted.
 */
#pragma once

#include "platform/desktop/workspace_events.h"

namespace brevane {

class FakeWorkspaceEvents final : public WorkspaceEvents
{
    Q_OBJECT

public:
    using WorkspaceEvents::WorkspaceEvents;

    void switchSpace() { Q_EMIT activeSpaceChanged(); }
    void activateApplication() { Q_EMIT applicationActivated(); }
};

} // namespace brevane
