#include "app/base/launch_sequence.h"

namespace brevane {

LaunchSequence::LaunchSequence(QStringList order)
    : m_order(std::move(order))
{ }

void LaunchSequence::add(const QList<LaunchStep> &steps)
{
    for (const LaunchStep &step : steps) {
        m_steps[step.name].append(step);
        if (!m_declared.contains(step.name))
            m_declared.append(step.name);
    }
}

bool LaunchSequence::run()
{
    for (const QString &name : std::as_const(m_order)) {
        m_trace.append(name);
        bool goOn = true;
        for (const LaunchStep &step : m_steps.value(name)) {
            if (step.run && !step.run())
                goOn = false;
        }
        if (!goOn)
            return false;
    }
    return true;
}

QStringList LaunchSequence::unknownSteps() const
{
    QStringList unknown;
    for (const QString &name : m_declared) {
        if (!m_order.contains(name))
            unknown.append(name);
    }
    return unknown;
}

QStringList LaunchSequence::unclaimedSteps() const
{
    QStringList unclaimed;
    for (const QString &name : m_order) {
        if (!m_declared.contains(name))
            unclaimed.append(name);
    }
    return unclaimed;
}

} // namespace brevane
