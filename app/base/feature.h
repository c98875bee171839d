#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace brevane {

// One named step of the launch (or of termination) that a feature runs. A step
// without work is a hook point: it keeps its name and place in the order for
// the subsystem that will fill it.
struct LaunchStep
{
    LaunchStep(QString name, std::function<void()> work = {})
        : name(std::move(name))
    {
        if (work)
            run = [work = std::move(work)] {
                work();
                return true;
            };
    }
    // A step that may end the launch: when `work` answers false, no later step runs.
    [[nodiscard]] static LaunchStep mayEndLaunch(QString name, std::function<bool()> work)
    {
        LaunchStep step(std::move(name));
        step.run = std::move(work);
        return step;
    }

    QString name;
    // Answers whether the launch goes on; empty for a hook point.
    std::function<bool()> run;
};

// One area of the application (cards, surface, messages, ...): it owns the
// models and services of its area, makes them from the application context
// (and from the features it builds on) and names the steps it runs when the
// application launches and terminates. The composition root decides the
// order of all steps; a feature only says what runs under each name. Main
// thread only.
class Feature
{
public:
    virtual ~Feature() = default;

    [[nodiscard]] virtual QList<LaunchStep> launchSteps() { return {}; }
    [[nodiscard]] virtual QList<LaunchStep> terminationSteps() { return {}; }
};

} // namespace brevane
