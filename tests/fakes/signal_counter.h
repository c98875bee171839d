#pragma once

#include <QMetaMethod>
#include <QObject>

namespace brevane {

// Counts the emissions of one signal of an object, named by its QMetaMethod, so a test can walk a
// table of properties and check each NOTIFY signal without naming it in code.
class SignalCounter : public QObject
{
    Q_OBJECT
public:
    SignalCounter(const QObject *sender, const QMetaMethod &signal);

    [[nodiscard]] int count() const { return m_count; }

private Q_SLOTS:
    void record();

private:
    int m_count = 0;
};

} // namespace brevane
