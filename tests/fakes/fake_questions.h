#pragma once

#include "platform/dialogs/questions.h"

#include <QList>

namespace brevane {

// Answers every question with `answer` and keeps what was asked.
class FakeQuestions final : public Questions
{
public:
    struct Asked
    {
        QString message;
        QString informative;
        QStringList buttons;
    };
    int answer = 0;
    QList<Asked> asked;

    int ask(const QString &message, const QString &informative, const QStringList &buttons) override
    {
        asked << Asked {message, informative, buttons};
        return answer;
    }
};

} // namespace brevane
