#pragma once

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace brevane {

class HistoryStore;
class Scheduler;
class ScheduledWork;

// The clock the Recent Notifications pane tells its rows' ages by. While the
// pane is shown (`watching`) `now` follows the scheduler's clock, second by
// second, and moves at once when a card is recorded, so ages grow and a new
// row reads "now" rather than a time still to come. Held by the Preferences
// state; main thread only.
class RecentPaneModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Preferences state owns the Recent Notifications pane's model")
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged FINAL)
    Q_PROPERTY(bool watching READ watching WRITE setWatching NOTIFY watchingChanged FINAL)

public:
    // The smallest unit the rows tell ages in.
    static constexpr double kTickSeconds = 1;

    RecentPaneModel(Scheduler &scheduler, HistoryStore *history, QObject *parent = nullptr);
    ~RecentPaneModel() override;
    Q_DISABLE_COPY_MOVE(RecentPaneModel)

    [[nodiscard]] QDateTime now() const { return m_now; }
    [[nodiscard]] bool watching() const { return m_tick != nullptr; }
    void setWatching(bool watching);

Q_SIGNALS:
    void nowChanged();
    void watchingChanged();

private:
    void refresh();
    void scheduleTick();

    Scheduler &m_scheduler;
    QDateTime m_now;
    std::unique_ptr<ScheduledWork> m_tick;
    QMetaObject::Connection m_entriesConnection;
};

} // namespace brevane
