#include "tests/fakes/signal_counter.h"

namespace brevane {

SignalCounter::SignalCounter(const QObject *sender, const QMetaMethod &signal)
{
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
    if (!QObject::connect(sender, signal, this, slot))
        qFatal("SignalCounter: cannot connect to %s", signal.methodSignature().constData());
}

void SignalCounter::record()
{
    ++m_count;
}

} // namespace brevane
