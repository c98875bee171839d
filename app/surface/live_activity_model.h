#pragma once

#include "core/calendar/cal_event.h"
#include "core/cards/held_vip.h"
#include "core/surface/live_activity_kind.h"
#include "core/surface/music_state.h"
#include "platform/dispatch/scheduler.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace brevane {

class ActivityModel;
class CalendarModel;
class FocusTimerModel;
class NowPlayingModel;
class SettingsModel;

// Which live activities sit in the wings beside the notch, distinct and in
// priority order, with the few values the wings show. It follows the held VIP
// cards of the card model, the calendar's soon meeting, the focus timer, now
// playing (a 3 s glance when music starts, resumes or changes track) and the
// four live-activity settings, and keeps the meeting countdown fresh every 15 s
// while the meeting wing shows.
//
// One instance for the whole application, made on first use by the
// application shell from the shared models, which must outlive it; main thread
// only. The pill animates changes of `kinds` with a spring of response 0.42 s
// and damping fraction 0.82; the model only sets the value.
class LiveActivityModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one live-activity model")
    Q_MOC_INCLUDE("app/calendar/focus_timer_model.h")
    // The kinds by raw value, in priority order.
    Q_PROPERTY(QStringList kinds READ kindNames NOTIFY kindsChanged FINAL)
    Q_PROPERTY(int vipCount READ vipCount NOTIFY vipCountChanged FINAL)
    // Null, or a map with "name" and "imagePath" (null without a picture).
    Q_PROPERTY(QVariant latestVIP READ latestVIPValue NOTIFY latestVIPChanged FINAL)
    Q_PROPERTY(QImage latestVIPImage READ latestVIPImage NOTIFY latestVIPChanged FINAL)
    // Null, or the event as CalendarModel::eventValue() gives it.
    Q_PROPERTY(QVariant meeting READ meetingValue NOTIFY meetingChanged FINAL)
    Q_PROPERTY(bool musicPlaying READ musicPlaying NOTIFY musicPlayingChanged FINAL)
    // "now" or "<n> min" while the meeting wing shows, else empty.
    Q_PROPERTY(QString meetingCountdown READ meetingCountdown NOTIFY meetingCountdownChanged FINAL)
    // The focus timer, for the pill's timer glyph and clock.
    Q_PROPERTY(FocusTimerModel *timer READ timer CONSTANT FINAL)

public:
    // The music glance's end and the countdown's refresh are scheduled on
    // `scheduler`, which must outlive the model too.
    LiveActivityModel(SettingsModel &settings, ActivityModel &activity, CalendarModel &calendar,
        NowPlayingModel &nowPlaying, FocusTimerModel &timer, Scheduler &scheduler, QObject *parent = nullptr);
    ~LiveActivityModel() override;
    Q_DISABLE_COPY_MOVE(LiveActivityModel)

    // How long the meeting countdown shows one text before it is worked out again.
    static constexpr double kCountdownRefresh = 15.0;

    // The active kinds, distinct, in rank order.
    [[nodiscard]] const QList<LiveActivityKind> &kinds() const { return m_kinds; }
    [[nodiscard]] QStringList kindNames() const;
    // The card model's held VIP count.
    [[nodiscard]] int vipCount() const { return m_vipCount; }
    // The card model's latest held VIP, and its picture (a null image when it
    // has none or the file does not load).
    [[nodiscard]] const std::optional<HeldVIP> &latestVIP() const { return m_latestVIP; }
    [[nodiscard]] QImage latestVIPImage() const { return m_latestVIPImage; }
    // The calendar's soon meeting.
    [[nodiscard]] const std::optional<CalEvent> &meeting() const { return m_meeting; }
    // Whether the current track is playing.
    [[nodiscard]] bool musicPlaying() const { return m_musicPlaying; }
    [[nodiscard]] QString meetingCountdown() const { return m_meetingCountdown; }
    [[nodiscard]] FocusTimerModel *timer() const { return &m_timer; }

    [[nodiscard]] QVariant latestVIPValue() const;
    [[nodiscard]] QVariant meetingValue() const;

Q_SIGNALS:
    void kindsChanged();
    void vipCountChanged();
    void latestVIPChanged();
    void meetingChanged();
    void musicPlayingChanged();
    void meetingCountdownChanged();

private:
    void recompute();
    void setVIPCount(int count);
    void setLatestVIP(const std::optional<HeldVIP> &vip);
    void setMeeting(const std::optional<CalEvent> &meeting);
    // The focus timer's and now playing's values reach the model a turn later,
    // on the main queue, and only when they differ from the source's last one.
    void timerSourceChanged();
    void nowPlayingSourceChanged();
    void applyTimerActive(bool active);
    void applyMusic(const MusicState &state);
    // Starts, refreshes or stops the countdown as the meeting wing comes and goes.
    void updateCountdown();
    void refreshCountdown();

    SettingsModel &m_settings;
    ActivityModel &m_activity;
    CalendarModel &m_calendar;
    NowPlayingModel &m_nowPlaying;
    FocusTimerModel &m_timer;
    Scheduler &m_scheduler;

    QList<LiveActivityKind> m_kinds;
    int m_vipCount = 0;
    std::optional<HeldVIP> m_latestVIP;
    QImage m_latestVIPImage;
    std::optional<CalEvent> m_meeting;
    bool m_musicPlaying = false;
    QString m_meetingCountdown;

    bool m_musicShowing = false;
    std::unique_ptr<ScheduledWork> m_glanceWork;
    MusicState m_lastMusic;
    bool m_wantMusic = true;
    bool m_wantVIP = true;
    bool m_wantMeeting = true;
    bool m_wantTimer = true;
    bool m_timerActive = false;
    std::unique_ptr<ScheduledWork> m_countdownWork;

    // The last value each hopping source produced, so repeats are dropped
    // before the hop; none until the first.
    std::optional<bool> m_lastTimerSource;
    std::optional<MusicState> m_lastMusicSource;
};

} // namespace brevane
