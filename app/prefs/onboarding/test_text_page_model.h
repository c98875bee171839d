#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class NotificationCenter;
class PermissionsModel;
class ScheduledWork;
class Scheduler;

// The guide's live test: waits for the person's own next message in the
// Messages database and has the shell show it as a card, or, after a while or
// without access, offers a sample card instead; either way the guide moves on
// 1.8 s later. Made each time its page comes on screen; main thread only.
class TestTextPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The guide makes its test page's model")
    // "waiting", "arrived" or "fallbackUsed".
    Q_PROPERTY(QString state READ state NOTIFY stateChanged FINAL)
    Q_PROPERTY(int elapsed READ elapsed NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool showFallback READ showFallback NOTIFY stateChanged FINAL)

public:
    struct Message
    {
        qint64 rowId = 0;
        QString text;
        bool operator==(const Message &) const = default;
    };

    static constexpr double kTickInterval = 2.0;
    static constexpr double kAdvanceDelay = 1.8;
    static constexpr int kFallbackAfter = 44;
    static constexpr int kMaxTextLength = 300;

    // `succeeded` runs once, at the arrival or the sample card; the host moves on kAdvanceDelay later,
    // even when this page has gone by then.
    TestTextPageModel(PermissionsModel &perms, Scheduler &scheduler, NotificationCenter *notifications,
        QString database, std::function<void()> succeeded, QObject *parent = nullptr);
    ~TestTextPageModel() override;
    Q_DISABLE_COPY_MOVE(TestTextPageModel)

    [[nodiscard]] QString state() const { return m_state; }
    [[nodiscard]] int elapsed() const { return m_elapsed; }
    [[nodiscard]] bool showSpinner() const;
    [[nodiscard]] bool showFallback() const;
    [[nodiscard]] std::optional<qint64> baseline() const { return m_baseline; }

    // The highest row id of the message table (0 for an empty one); none when unreadable.
    [[nodiscard]] static std::optional<qint64> maxRowId(const QString &database);
    // The first of the five own messages above `baseline` that carries a text, cut to 300 characters
    // as a person counts them (an emoji is never split).
    [[nodiscard]] static std::optional<Message> ownMessagesAfter(const QString &database, qint64 baseline);

    // "Post a test card instead".
    Q_INVOKABLE void useFallback();
    // The page is leaving: nothing more is read or posted (its view may still show it a moment).
    void stop();
    // A text the person sent from their phone (its sent copy, as the phone link relays it), dated
    // by the phone's clock in ms since the epoch: the answer when it is not older than the page
    // (less a minute for clocks that disagree).
    void phoneTextSent(const QString &text, qint64 dateMs);

Q_SIGNALS:
    void stateChanged();

private:
    // A text as the card shows it: kMaxTextLength characters as a person counts them, an emoji never
    // split, whichever way the text came.
    [[nodiscard]] static QString cut(const QString &text);
    void tick();
    void arrive(const QString &text);
    void post(const QString &title, const QString &message);
    void scheduleTick();

    PermissionsModel &m_perms;
    Scheduler &m_scheduler;
    NotificationCenter *m_notifications;
    QString m_database;
    std::function<void()> m_succeeded;
    QString m_state = QStringLiteral("waiting");
    int m_elapsed = 0;
    // None until the database could be read once: without a baseline nothing counts as new.
    std::optional<qint64> m_baseline;
    qint64 m_shownAtMs = 0;
    std::unique_ptr<ScheduledWork> m_tick;
};

} // namespace brevane
