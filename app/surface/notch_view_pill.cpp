/*
 * Turns the state of a live-activity model into ready values for a view, in two separate passes.
 * relayout() derives sizes and part groups from the kinds, the height and the centre gap; retext()
 * derives the count, clock, glyph and spoken label from the kinds, the model's details, its focus
 * timer and the time in m_now. A setter or model signal runs the pass whose inputs it changes, and
 * each pass ends with one signal covering its values. Both also work without a model, using an
 * empty list of kinds.
 */
#include "app/surface/notch_view_pill.h"

#include "app/calendar/focus_timer_model.h"
#include "app/surface/live_activity_model.h"
#include "core/surface/live_activity_pill_layout.h"
#include "core/surface/live_activity_texts.h"

#include <QVariantMap>

namespace brevane {

namespace {

QVariantList sideValue(const QList<LiveActivityPillLayout::Group> &side, double icon)
{
    QVariantList groups;
    for (const auto &group : side) {
        QVariantList parts;
        for (const auto &part : group) {
            parts.append(QVariantMap {
                {QStringLiteral("lead"), part.role == LiveActivityPillLayout::Part::Role::lead},
                {QStringLiteral("kind"), rawValue(part.kind)},
                {QStringLiteral("width"), LiveActivityPillLayout::partWidth(part, icon)},
            });
        }
        // Wrapped in a QVariant so that the group is added as one nested entry; appending the bare
        // list would pick QList's list overload and splice its parts in, losing the boundaries
        // between groups.
        groups.append(QVariant(parts));
    }
    return groups;
}

} // namespace

NotchViewPill::NotchViewPill(QObject *parent)
    : QObject(parent)
    , m_now(QDateTime::currentDateTimeUtc())
{
    // Both passes run once without a model, so that the glyph, label and groups are filled in
    // before setLive() is called.
    relayout();
    retext();
}

NotchViewPill::~NotchViewPill() = default;

QObject *NotchViewPill::live() const
{
    return m_live.data();
}

void NotchViewPill::setLive(QObject *live)
{
    auto *model = qobject_cast<LiveActivityModel *>(live);
    if (model == m_live)
        return;
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_live = model;
    if (model) {
        // kindsChanged drives both passes, since the kinds feed the layout and the spoken label;
        // the other signals affect text only. The timer is an object of its own with its own
        // signals, and its connections are kept in the same list so that a switch of model
        // releases both sources.
        m_connections = {
            connect(model, &LiveActivityModel::kindsChanged, this, &NotchViewPill::relayout),
            connect(model, &LiveActivityModel::kindsChanged, this, &NotchViewPill::retext),
            connect(model, &LiveActivityModel::vipCountChanged, this, &NotchViewPill::retext),
            connect(model, &LiveActivityModel::latestVIPChanged, this, &NotchViewPill::retext),
            connect(model, &LiveActivityModel::meetingChanged, this, &NotchViewPill::retext),
            connect(model, &LiveActivityModel::musicPlayingChanged, this, &NotchViewPill::retext),
            connect(model->timer(), &FocusTimerModel::pomodoroChanged, this, &NotchViewPill::retext),
            connect(model->timer(), &FocusTimerModel::stopwatchChanged, this, &NotchViewPill::retext),
            connect(model->timer(), &FocusTimerModel::isPausedChanged, this, &NotchViewPill::retext),
        };
    }
    Q_EMIT liveChanged();
    relayout();
    retext();
}

void NotchViewPill::setHeight(double height)
{
    if (height == m_height)
        return;
    m_height = height;
    Q_EMIT heightChanged();
    relayout();
}

void NotchViewPill::setCenterGap(double gap)
{
    if (gap == m_centerGap)
        return;
    m_centerGap = gap;
    Q_EMIT centerGapChanged();
    relayout();
}

void NotchViewPill::setNow(const QDateTime &now)
{
    if (now == m_now)
        return;
    m_now = now;
    Q_EMIT nowChanged();
    retext();
}

void NotchViewPill::relayout()
{
    // m_live turns null by itself when the model is destroyed, and the next pass then falls back
    // to no kinds.
    const QList<LiveActivityKind> kinds = m_live ? m_live->kinds() : QList<LiveActivityKind> {};
    const auto geometry = LiveActivityPillLayout::geometry(kinds, m_height, m_centerGap);
    const auto groups = LiveActivityPillLayout::groups(kinds);
    m_iconSize = geometry.iconSize;
    m_wingWidth = geometry.wingWidth;
    m_frameWidth = geometry.frameWidth;
    m_shapeWidth = geometry.shapeWidth;
    m_reportedWidth = geometry.reportedWidth;
    m_leading = sideValue(groups.leading, geometry.iconSize);
    m_trailing = sideValue(groups.trailing, geometry.iconSize);
    Q_EMIT layoutChanged();
}

void NotchViewPill::retext()
{
    LiveActivityTexts::Values values;
    QList<LiveActivityKind> kinds;
    if (m_live) {
        kinds = m_live->kinds();
        values.vipCount = m_live->vipCount();
        if (m_live->latestVIP())
            values.latestVIPName = m_live->latestVIP()->name;
        if (m_live->meeting())
            values.meetingTitle = m_live->meeting()->title;
        const FocusTimerModel &timer = *m_live->timer();
        values.stopwatch = timer.stopwatch().has_value();
        if (timer.pomodoro())
            values.phaseLabel = label(timer.pomodoro()->phase);
        values.clock = timer.readout(m_now, false);
        values.paused = timer.isPaused();
        values.musicPlaying = m_live->musicPlaying();
    }
    // From here on the code also runs without a model, on the defaults of a fresh Values.
    m_heldCount = LiveActivityTexts::heldCount(values.vipCount);
    m_timerClock = values.clock;
    m_timerPaused = values.paused;
    const bool onBreak = m_live && m_live->timer()->pomodoro() && isBreak(m_live->timer()->pomodoro()->phase);
    // A stopwatch wins over a break. With neither, which covers a phase that is no break as well
    // as no timer or model at all, the glyph is the tomato.
    m_timerGlyph = values.stopwatch ? QStringLiteral("stopwatch")
        : onBreak                   ? QStringLiteral("break")
                                    : QStringLiteral("tomato");
    m_accessibilityLabel = LiveActivityTexts::accessibilityLabel(kinds, values);
    Q_EMIT textsChanged();
}

} // namespace brevane
