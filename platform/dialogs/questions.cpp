#include "platform/dialogs/questions.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace brevane {

Questions::~Questions() = default;

namespace {

class MessageBoxQuestions final : public Questions
{
public:
    int ask(const QString &message, const QString &informative, const QStringList &buttons) override
    {
        QMessageBox box;
        box.setWindowTitle(QStringLiteral("Brevane"));
        box.setText(message);
        box.setInformativeText(informative);
        QList<QAbstractButton *> made;
        for (qsizetype i = 0; i < buttons.size(); ++i)
            made << box.addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (!made.isEmpty())
            box.setDefaultButton(qobject_cast<QPushButton *>(made.first()));
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.exec();
        return int(made.indexOf(box.clickedButton()));
    }
};

} // namespace

std::unique_ptr<Questions> makeSystemQuestions()
{
    return std::make_unique<MessageBoxQuestions>();
}

} // namespace brevane
