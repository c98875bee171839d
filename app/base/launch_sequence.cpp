/*
 * Collects the steps of features by name and runs them in the order fixed at construction. Steps
 * have to be added before run(), which looks up each name and times it; a name without steps runs
 * nothing. Comparing the order with the declared names yields the two mismatch lists.
 */
#include "app/base/launch_sequence.h"

#include "platform/logging/logging.h"

#include <QElapsedTimer>

namespace brevane {

LaunchSequence::LaunchSequence(QStringList order)
    : m_order(std::move(order))
{ }

void LaunchSequence::add(const QList<LaunchStep> &steps)
{
    for (const LaunchStep &step : steps) {
        m_steps[step.name].append(step);
        // The hash keeps no order, so this list holds each name once, as first declared.
        if (!m_declared.contains(step.name))
            m_declared.append(step.name);
    }
}

bool LaunchSequence::run()
{
    QElapsedTimer clock;
    clock.start();
    for (const QString &name : std::as_const(m_order)) {
        m_trace.append(name);
        const qint64 began = clock.nsecsElapsed();
        bool goOn = true;
        for (const LaunchStep &step : m_steps.value(name)) {
            // The other steps of this name still run after a false answer; only later names are
            // skipped.
            if (step.run && !step.run())
                goOn = false;
        }
        qCDebug(lcLaunch, "%-28s %7.2f ms", qPrintable(name), double(clock.nsecsElapsed() - began) / 1e6);
        if (!goOn)
            return false;
    }
    qCDebug(lcLaunch, "%-28s %7.2f ms", "(all steps)", double(clock.nsecsElapsed()) / 1e6);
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
