#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace brevane {

// Spoken announcements for screen-reader users.
class Announcer : public QObject
{
    Q_OBJECT

public:
    explicit Announcer(QObject *parent = nullptr);
    ~Announcer() override;
    Q_DISABLE_COPY_MOVE(Announcer)

    // Whether a screen reader is running now. Answered from what is already
    // known: never blocks the caller on a bus round trip.
    [[nodiscard]] virtual bool isScreenReaderRunning() const = 0;

    // Asks the screen reader to speak `text`; `priority` 90 is high (spoken
    // before what is queued).
    virtual void announce(const QString &text, int priority) = 0;

    // The text of the last announcement (the accessible text assistive
    // technology reads); empty before the first.
    [[nodiscard]] virtual QString lastAnnouncement() const = 0;
};

// The desktop's accessibility bus (AT-SPI) status; a quiet one when the bus is
// not reachable.
[[nodiscard]] std::unique_ptr<Announcer> makeSystemAnnouncer();

} // namespace brevane
