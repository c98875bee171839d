#include "app/calendar/reminders_model.h"

namespace brevane {

RemindersModel::RemindersModel(QObject *parent)
    : QObject(parent)
{ }

RemindersModel::~RemindersModel() = default;

} // namespace brevane
