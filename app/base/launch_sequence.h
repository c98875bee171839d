#pragma once

#include "app/base/feature.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace brevane {

// Runs named steps in one fixed order: for each name of the order, every step
// of that name in the order the features were added. Records the names it ran
// (each once, hook points included). Main thread only.
class LaunchSequence
{
public:
    explicit LaunchSequence(QStringList order);

    // Takes the steps of a feature; a feature added later runs after it under
    // the same name.
    void add(const QList<LaunchStep> &steps);

    // Runs the whole order once; a step that ends the launch stops it there.
    // Answers whether every step ran.
    bool run();

    [[nodiscard]] const QStringList &order() const { return m_order; }
    [[nodiscard]] const QStringList &trace() const { return m_trace; }
    // Names a feature declared that the order lacks, and names of the order
    // no feature declared: both are mistakes of the composition root.
    [[nodiscard]] QStringList unknownSteps() const;
    [[nodiscard]] QStringList unclaimedSteps() const;

private:
    QStringList m_order;
    QHash<QString, QList<LaunchStep>> m_steps;
    QStringList m_declared;
    QStringList m_trace;
};

} // namespace brevane
