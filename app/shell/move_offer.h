#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace brevane {

class Questions;

// At launch, offers to copy a Brevane started from removable media or from an AppImage's temporary
// mount into ~/.local/bin and to start it from there. Main thread; blocks while the question is
// open and while the copy runs.
class MoveOffer
{
public:
    // Starts the program at a path as a new process; false with `error` set when it could not.
    using Launch = std::function<bool(const QString &path, QString *error)>;

    MoveOffer(Questions &questions, QString executable, QString appImage, QString destination, Launch launch,
        std::function<void()> requestTermination);

    // True exactly when the successor was started from the destination: this copy then quits and
    // the launch stops here.
    [[nodiscard]] bool offerMove();

    // ~/.local/bin/brevane.
    [[nodiscard]] static QString defaultDestination();

private:
    // The copy, replacing any earlier copy only once the new one is complete; the error otherwise.
    [[nodiscard]] std::optional<QString> copyIntoPlace(const QString &from) const;

    Questions &m_questions;
    QString m_executable;
    QString m_appImage;
    QString m_destination;
    Launch m_launch;
    std::function<void()> m_requestTermination;
};

} // namespace brevane
