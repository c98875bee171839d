#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace brevane {

class Questions;

// At launch, offers to copy a Brevane started from removable media or from an AppImage's temporary
// mount into ~/.local/bin (with the module that sits beside the program) and to start it from there. Main
// thread; blocks while the question is open and while the copy runs.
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

    // One file the move puts in place.
    struct Placement
    {
        QString from;
        QString to;
        bool operator==(const Placement &) const = default;
    };
    // What the move copies: an AppImage alone (it carries its calendar and contacts module inside),
    // else the executable and, when they sit beside it, that module, which the program looks for
    // beside itself, and the "brevane" command, which looks for the program beside itself: both must
    // therefore go with it. The command then takes the destination and the program keeps its name.
    [[nodiscard]] static QList<Placement> placements(
        const QString &executable, const QString &appImage, const QString &destination);
    // Copies every file to a sibling of its destination first; only once all copies are complete
    // are they renamed into place, in order (the module before the program that opens it, the program
    // before the command that starts it). A copy that fails therefore replaces nothing. The error
    // otherwise.
    [[nodiscard]] static std::optional<QString> place(const QList<Placement> &placements);

    Questions &m_questions;
    QString m_executable;
    QString m_appImage;
    QString m_destination;
    Launch m_launch;
    std::function<void()> m_requestTermination;
};

} // namespace brevane
