#pragma once

#include <QMetaMethod>
#include <QObject>

#include <memory>
#include <vector>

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

// Counts every announcement of the objects it watches: all NOTIFY signals of an
// object's own properties, or single signals, so a test can check that nothing
// was written at all.
class NotifyCounter
{
public:
    void watch(const QObject &object);
    void watch(const QObject &object, const QMetaMethod &signal);

    [[nodiscard]] int count() const;

private:
    std::vector<std::unique_ptr<SignalCounter>> m_counters;
};

} // namespace brevane
