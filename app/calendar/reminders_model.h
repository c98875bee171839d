#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The open reminders due by today. The notch surface only hands this object
// to the reminders section of the expanded panel and reads nothing of it; the
// reminders themselves come with the reminders' own work.
//
// One instance, made by the application shell; main thread only.
class RemindersModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one reminders model")

public:
    explicit RemindersModel(QObject *parent = nullptr);
    ~RemindersModel() override;
    Q_DISABLE_COPY_MOVE(RemindersModel)
};

} // namespace brevane
