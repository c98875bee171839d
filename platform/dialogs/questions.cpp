/*
 * Asks each question in a fresh modal message box and answers with the pressed button's position
 * in the caller's list.
 */
#include "platform/dialogs/questions.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace brevane {

Questions::~Questions() = default;

namespace {

class MessageBoxQuestions final : public Questions
{
public:
    explicit MessageBoxQuestions(std::function<QIcon()> windowIcon)
        : m_windowIcon(std::move(windowIcon))
    { }

    int ask(const QString &message, const QString &informative, const QStringList &buttons) override
    {
        QMessageBox box;
        box.setWindowTitle(QStringLiteral("Brevane"));
        if (m_windowIcon)
            box.setWindowIcon(m_windowIcon());
        box.setText(message);
        box.setInformativeText(informative);
        QList<QAbstractButton *> made;
        // Roles let the desktop's style arrange the buttons, so screen order may differ from list
        // order. `made` keeps the caller's order for the lookup at the end.
        for (qsizetype i = 0; i < buttons.size(); ++i)
            made << box.addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (!made.isEmpty())
            box.setDefaultButton(qobject_cast<QPushButton *>(made.first()));
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.exec();
        // Looked up by pointer: for {"Quit", "Cancel"}, pressing Cancel gives 1. With an empty
        // list Qt adds an OK button of its own, which is not in `made`, so the answer is -1.
        return int(made.indexOf(box.clickedButton()));
    }

private:
    // May be empty; the box then keeps the default icon.
    std::function<QIcon()> m_windowIcon;
};

} // namespace

std::unique_ptr<Questions> makeSystemQuestions(std::function<QIcon()> windowIcon)
{
    return std::make_unique<MessageBoxQuestions>(std::move(windowIcon));
}

} // namespace brevane
