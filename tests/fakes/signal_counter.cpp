/*
 * Turns signals picked at run time into one total: each watched signal gets a counter object whose
 * slot adds one per emission, and count() sums them.
 */
#include "tests/fakes/signal_counter.h"

#include <QMetaProperty>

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

void NotifyCounter::watch(const QObject &object)
{
    const QMetaObject *meta = object.metaObject();
    // Starts past the inherited properties. Each one visited needs a NOTIFY signal, since a
    // counter that cannot connect ends the process. Two properties sharing a signal count one
    // emission twice.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        watch(object, meta->property(i).notifySignal());
}

void NotifyCounter::watch(const QObject &object, const QMetaMethod &signal)
{
    m_counters.push_back(std::make_unique<SignalCounter>(&object, signal));
}

int NotifyCounter::count() const
{
    int total = 0;
    for (const std::unique_ptr<SignalCounter> &counter : m_counters)
        total += counter->count();
    return total;
}

} // namespace brevane
