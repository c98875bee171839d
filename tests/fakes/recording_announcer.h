#pragma once

#include "platform/accessibility/announcer.h"

#include <QList>
#include <QString>

#include <ostream>

namespace brevane {

// An announcer whose screen reader runs when the test says so; keeps every
// announcement instead of speaking it. Lives on the main thread.
class RecordingAnnouncer : public Announcer
{
    Q_OBJECT

public:
    struct Announcement
    {
        QString text;
        int priority = 0;
        bool operator==(const Announcement &) const = default;
        // Readable failure messages in tests.
        friend void PrintTo(const Announcement &announcement, std::ostream *out)
        {
            *out << '{' << announcement.text.toStdString() << " | " << announcement.priority << '}';
        }
    };

    explicit RecordingAnnouncer(bool running = true, QObject *parent = nullptr);

    [[nodiscard]] bool isScreenReaderRunning() const override { return m_running; }
    void setScreenReaderRunning(bool running) { m_running = running; }

    // Records every call, whether or not a screen reader runs: the caller decides that.
    void announce(const QString &text, int priority) override;
    [[nodiscard]] QString lastAnnouncement() const override;

    [[nodiscard]] const QList<Announcement> &announcements() const { return m_announcements; }
    void clear() { m_announcements.clear(); }

private:
    bool m_running;
    QList<Announcement> m_announcements;
};

} // namespace brevane
