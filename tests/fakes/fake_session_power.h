/*
 * Lets a test raise the session's power-off and wake signals by calling a plain method.
 */
#pragma once

#include "platform/session/session_power.h"

namespace brevane {

class FakeSessionPower final : public SessionPower
{
    Q_OBJECT

public:
    using SessionPower::SessionPower;

    void powerOff() { Q_EMIT aboutToPowerOff(); }
    void wake() { Q_EMIT woke(); }
};

} // namespace brevane
