/*
 * Decides which live activities show, from four user switches and the state of four sources.
 * Changes that bear on the choice lead to recompute(), which asks LiveActivitySelection for the
 * kinds and emits only when the list differs. The timer and the music arrive in two steps: a
 * handler drops repeats and puts the value on the main queue, where it is applied later. Music
 * counts only for a limited glance after a due change, and the meeting countdown reschedules
 * itself as long as the meeting kind shows.
 */
#include "app/surface/live_activity_model.h"

#include "app/calendar/calendar_model.h"
#include "app/calendar/focus_timer_model.h"
#include "app/cards/activity_model.h"
#include "app/cards/settings_model.h"
#include "app/media/now_playing_model.h"
#include "core/surface/live_activity_selection.h"
#include "core/surface/meeting_soon_window.h"
#include "core/surface/music_activity_peek.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/logging.h"

#include <QPointer>
#include <QVariantMap>

namespace brevane {

LiveActivityModel::LiveActivityModel(SettingsModel &settings, ActivityModel &activity,
    CalendarModel &calendar, NowPlayingModel &nowPlaying, FocusTimerModel &timer, Scheduler &scheduler,
    QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_activity(activity)
    , m_calendar(calendar)
    , m_nowPlaying(nowPlaying)
    , m_timer(timer)
    , m_scheduler(scheduler)
{
    // All four switches are read before the first recompute(), so that none counts as off only
    // because it was not read yet.
    m_wantMusic = settings.liveMusic();
    m_wantVIP = settings.liveVIP();
    m_wantMeeting = settings.liveMeeting();
    m_wantTimer = settings.liveTimer();

    // Each source hands its current value over at once, as it will every
    // later one: the settings, the held VIPs and the meeting now; the focus
    // timer and now playing on the next turn of the main queue.
    const auto follow = [this](bool &want, bool (SettingsModel::*read)() const) {
        want = (m_settings.*read)();
        recompute();
    };
    connect(&settings, &SettingsModel::liveMusicChanged, this,
        [this, follow] { follow(m_wantMusic, &SettingsModel::liveMusic); });
    connect(&settings, &SettingsModel::liveVIPChanged, this,
        [this, follow] { follow(m_wantVIP, &SettingsModel::liveVIP); });
    connect(&settings, &SettingsModel::liveMeetingChanged, this,
        [this, follow] { follow(m_wantMeeting, &SettingsModel::liveMeeting); });
    connect(&settings, &SettingsModel::liveTimerChanged, this,
        [this, follow] { follow(m_wantTimer, &SettingsModel::liveTimer); });
    recompute();

    connect(&timer, &FocusTimerModel::pomodoroChanged, this, &LiveActivityModel::timerSourceChanged);
    connect(&timer, &FocusTimerModel::stopwatchChanged, this, &LiveActivityModel::timerSourceChanged);
    timerSourceChanged();

    connect(&activity, &ActivityModel::heldVIPCountChanged, this,
        [this] { setVIPCount(m_activity.heldVIPCount()); });
    setVIPCount(activity.heldVIPCount());

    connect(&activity, &ActivityModel::latestHeldVIPChanged, this,
        [this] { setLatestVIP(m_activity.latestHeldVIP()); });
    setLatestVIP(activity.latestHeldVIP());

    connect(&calendar, &CalendarModel::soonMeetingChanged, this,
        [this] { setMeeting(m_calendar.soonMeeting()); });
    setMeeting(calendar.soonMeeting());

    connect(&nowPlaying, &NowPlayingModel::infoChanged, this, &LiveActivityModel::nowPlayingSourceChanged);
    nowPlayingSourceChanged();
}

LiveActivityModel::~LiveActivityModel() = default;

QStringList LiveActivityModel::kindNames() const
{
    QStringList names;
    names.reserve(m_kinds.size());
    for (LiveActivityKind kind : m_kinds)
        names.append(rawValue(kind));
    return names;
}

// A null QVariant when there is no held VIP. Otherwise the map carries both keys, with imagePath
// null when there is no picture.
QVariant LiveActivityModel::latestVIPValue() const
{
    if (!m_latestVIP)
        return {};
    return QVariantMap {
        {QStringLiteral("name"), m_latestVIP->name},
        {QStringLiteral("imagePath"),
            m_latestVIP->imagePath ? QVariant(*m_latestVIP->imagePath) : QVariant()},
    };
}

QVariant LiveActivityModel::meetingValue() const
{
    return CalendarModel::eventValue(m_meeting);
}

void LiveActivityModel::recompute()
{
    const QList<LiveActivityKind> kinds = LiveActivitySelection::activeKinds({
        .wantVIP = m_wantVIP,
        .vipCount = m_vipCount,
        .wantMeeting = m_wantMeeting,
        .meetingSoon = m_meeting.has_value(),
        .wantTimer = m_wantTimer,
        .timerActive = m_timerActive,
        .wantMusic = m_wantMusic,
        .musicShowing = m_musicShowing,
    });
    if (kinds == m_kinds)
        return;
    qCInfo(lcSurface).noquote() << LiveActivitySelection::logLine(kinds);
    // Stored before the signal so that listeners read the new list, and before updateCountdown(),
    // which decides by it.
    m_kinds = kinds;
    Q_EMIT kindsChanged();
    updateCountdown();
}

void LiveActivityModel::setVIPCount(int count)
{
    if (m_vipCount != count) {
        m_vipCount = count;
        Q_EMIT vipCountChanged();
    }
    recompute();
}

void LiveActivityModel::setLatestVIP(const std::optional<HeldVIP> &vip)
{
    // The picture goes with the VIP; the wing itself depends on the count alone.
    if (m_latestVIP == vip)
        return;
    m_latestVIP = vip;
    // Loaded on each change of VIP; the image is null without a path or when the file can't be
    // read.
    m_latestVIPImage = vip && vip->imagePath ? QImage(*vip->imagePath) : QImage();
    Q_EMIT latestVIPChanged();
}

void LiveActivityModel::setMeeting(const std::optional<CalEvent> &meeting)
{
    const bool changed = m_meeting != meeting;
    if (changed) {
        m_meeting = meeting;
        Q_EMIT meetingChanged();
    }
    recompute();
    // Another meeting in the wing that already showed: its countdown now.
    if (changed && m_countdownWork)
        refreshCountdown();
}

void LiveActivityModel::timerSourceChanged()
{
    const std::optional<PomodoroRun> &run = m_timer.pomodoro();
    const bool active = LiveActivitySelection::timerActive(
        run.has_value(), run && run->isWaiting(), m_timer.stopwatch().has_value());
    // Compared with the last value sent, not with m_timerActive, which lags until the queued call
    // runs. If the timer starts and stops before that, the stop differs from the last value sent
    // and is queued as well; against m_timerActive, still false, it would be dropped and the start
    // would stick.
    if (m_lastTimerSource == active)
        return;
    m_lastTimerSource = active;
    // The pointer turns null if the model is destroyed before the queue gets here, and the value
    // is then dropped.
    MainQueue::async([self = QPointer(this), active] {
        if (self)
            self->applyTimerActive(active);
    });
}

void LiveActivityModel::nowPlayingSourceChanged()
{
    const MusicState state = musicState(m_nowPlaying.info());
    if (m_lastMusicSource == state)
        return;
    m_lastMusicSource = state;
    MainQueue::async([self = QPointer(this), state] {
        if (self)
            self->applyMusic(state);
    });
}

void LiveActivityModel::applyTimerActive(bool active)
{
    m_timerActive = active;
    recompute();
}

void LiveActivityModel::applyMusic(const MusicState &state)
{
    if (m_musicPlaying != state.playing) {
        m_musicPlaying = state.playing;
        Q_EMIT musicPlayingChanged();
    }
    // Judged against the previous state, so this has to come before m_lastMusic is overwritten.
    // That happens even when no glance is due, so the next comparison is with the latest state.
    const bool due = musicGlanceDue(m_lastMusic, state);
    m_lastMusic = state;
    if (!due)
        return;
    // Drops the end of a glance still running, so that it can't cut the new one short; the full
    // time starts over.
    m_glanceWork.reset();
    m_musicShowing = true;
    recompute();
    // The handle dies with the model, so a glance end never finds it gone.
    m_glanceWork = m_scheduler.schedule(MusicActivityPeek::seconds, [this] {
        m_musicShowing = false;
        recompute();
    });
}

void LiveActivityModel::updateCountdown()
{
    if (m_kinds.contains(LiveActivityKind::meetingSoon)) {
        // The handle doubles as the sign that the countdown runs. When other kinds come or go
        // around the meeting, the running countdown is left alone.
        if (!m_countdownWork)
            refreshCountdown();
        return;
    }
    // Without the meeting kind the pending refresh goes and the text is emptied, so no old
    // countdown lingers.
    m_countdownWork.reset();
    if (!m_meetingCountdown.isEmpty()) {
        m_meetingCountdown.clear();
        Q_EMIT meetingCountdownChanged();
    }
}

void LiveActivityModel::refreshCountdown()
{
    const QString text =
        m_meeting ? MeetingSoonWindow::countdown(m_meeting->start, m_scheduler.now()) : QString();
    if (text != m_meetingCountdown) {
        m_meetingCountdown = text;
        Q_EMIT meetingCountdownChanged();
    }
    // Scheduled even when the text did not change, since this call is what keeps the countdown
    // going. The new handle replaces the old one, which leaves one pending refresh also when
    // setMeeting() calls in between.
    m_countdownWork = m_scheduler.schedule(kCountdownRefresh, [this] { refreshCountdown(); });
}

} // namespace brevane
