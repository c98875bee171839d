#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace brevane {

// A question the person must answer before the application goes on (a modal dialog), or a notice
// they must acknowledge. Main thread; blocks until answered.
class Questions
{
public:
    Questions() = default;
    virtual ~Questions();
    Q_DISABLE_COPY_MOVE(Questions)

    // The index of the chosen button, or -1 when the dialog was closed without a choice.
    [[nodiscard]] virtual int ask(
        const QString &message, const QString &informative, const QStringList &buttons) = 0;
};

// Message boxes of the widgets application, brought to the front, with the application's icon for
// the desktop's taskbar (asked for at each question). Needs a QApplication.
[[nodiscard]] std::unique_ptr<Questions> makeSystemQuestions(std::function<QIcon()> windowIcon);

} // namespace brevane
