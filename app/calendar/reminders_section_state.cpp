/*
 * Derives what the reminders view draws from two inputs, the reminders model and the show-all
 * setting. Results are worked out anew on each read and not stored, so one `changed` signal is
 * enough to make the view read again. body() picks the state, and the texts and rows branch on its
 * answer. Presses travel the other way: a switch press writes the setting, and the setting's own
 * signal then updates the model and the view.
 */
#include "app/calendar/reminders_section_state.h"

#include "app/base/palette.h"
#include "core/calendar/reminder_due.h"

#include <QLocale>
#include <QVariantMap>

namespace brevane {

namespace {

// The three date forms a label may take, in the user's language.
QString formatDue(const QDateTime &due, ReminderDue::Style style, const GridCalendar &grid)
{
    // Clock time and calendar day both depend on the zone, so convert first: 23:30 UTC is 1:30 AM
    // on the next day in a zone two hours ahead.
    const QDateTime local = due.toTimeZone(grid.zone);
    switch (style) {
    case ReminderDue::Style::time:
        return QLocale().toString(local.time(), QStringLiteral("h:mm AP"));
    case ReminderDue::Style::weekday:
        return QLocale().toString(local.date(), QStringLiteral("ddd"));
    case ReminderDue::Style::date:
        return QLocale().toString(local.date(), QStringLiteral("MMM d"));
    }
    return {};
}

} // namespace

RemindersSectionState::RemindersSectionState(QObject *parent)
    : QObject(parent)
{ }

RemindersSectionState::~RemindersSectionState() = default;

void RemindersSectionState::setModel(RemindersModel *model)
{
    if (m_model == model)
        return;
    m_model = model;
    connectInputs();
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

void RemindersSectionState::setSettings(SettingsModel *settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    connectInputs();
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

void RemindersSectionState::connectInputs()
{
    // Either setter rebuilds the whole set, so the old connections must go first; otherwise the
    // input that stayed would announce each change twice. The stored handles are needed because a
    // lambda connection cannot be named by its slot.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    if (m_model) {
        for (auto signal : {&RemindersModel::rowsChanged, &RemindersModel::accessChanged,
                 &RemindersModel::lastErrorChanged, &RemindersModel::tickingChanged})
            m_connections << connect(m_model, signal, this, &RemindersSectionState::changed);
    }
    if (m_settings) {
        // The model gets the new mode before `changed` goes out, so a view reading in response
        // finds both in step. Until the section has appeared the model is left alone; appear()
        // hands it the mode then.
        m_connections << connect(m_settings, &SettingsModel::remindersShowAllChanged, this, [this] {
            if (m_appeared && m_model)
                m_model->setShowAll(showAll());
            Q_EMIT changed();
        });
    }
}

void RemindersSectionState::appear()
{
    // Set even without a model, and kept from then on: later setting changes go straight to the
    // model.
    m_appeared = true;
    if (!m_model)
        return;
    // The mode goes in before the refresh, so the fetch starts with the current setting.
    m_model->setShowAll(showAll());
    m_model->refresh();
}

void RemindersSectionState::selectShowAll(bool value)
{
    // The model is not touched here; it follows through the setting's change signal. Without
    // settings a press does nothing.
    if (m_settings)
        m_settings->setRemindersShowAll(value);
}

void RemindersSectionState::tick(const QString &id)
{
    if (m_model)
        m_model->tick(id);
}

bool RemindersSectionState::showAll() const
{
    // Without settings the section stays in Today mode.
    return m_settings && m_settings->remindersShowAll();
}

int RemindersSectionState::limit() const
{
    return showAll() ? kShowAllLimit : kDefaultLimit;
}

QString RemindersSectionState::countText() const
{
    if (!m_model || m_model->rows().isEmpty())
        return {};
    return QString::number(m_model->rows().size());
}

QVariantList RemindersSectionState::modes() const
{
    QVariantList list;
    for (const bool value : {false, true}) {
        list.append(QVariantMap {
            {QStringLiteral("value"), value},
            {QStringLiteral("title"), value ? QStringLiteral("All") : QStringLiteral("Today")},
            {QStringLiteral("current"), value == showAll()},
            {QStringLiteral("accessibleName"),
                value ? QStringLiteral("All reminders") : QStringLiteral("Reminders due today")},
        });
    }
    return list;
}

QString RemindersSectionState::body() const
{
    // Access is checked before rows, so rows still in the model are not shown without it. No model
    // counts as waiting.
    if (!m_model || !m_model->accessGranted())
        return m_model && m_model->accessDenied() ? QStringLiteral("denied") : QStringLiteral("waiting");
    return m_model->rows().isEmpty() ? QStringLiteral("empty") : QStringLiteral("rows");
}

QString RemindersSectionState::bodyText() const
{
    // "denied" and "empty" come only with a model, so those branches may dereference it; "waiting"
    // may not.
    const QString shown = body();
    if (shown == QLatin1String("denied"))
        return m_model->accessHint();
    if (shown == QLatin1String("waiting"))
        return QStringLiteral("Waiting for Reminders access…");
    if (shown == QLatin1String("empty")) {
        if (const QString hint = m_model->noTaskListsHint(); !hint.isEmpty())
            return hint;
        return showAll() ? QStringLiteral("Nothing open in your task list")
                         : QStringLiteral("Nothing due today");
    }
    return {};
}

QVariantList RemindersSectionState::rows() const
{
    QVariantList list;
    // Past this check the model is set and access is granted.
    if (body() != QLatin1String("rows"))
        return list;
    // One instant serves all rows, so labels and overdue marks agree with each other.
    const QDateTime now = m_model->now();
    const GridCalendar &grid = m_model->gridCalendar();
    const QStringList ticking = m_model->ticking();
    const QList<ReminderRow> &all = m_model->rows();
    for (qsizetype i = 0; i < all.size() && i < limit(); ++i) {
        const ReminderRow &row = all[i];
        const ReminderDue::Status status = ReminderDue::status(row.due, row.hasTime, now, grid);
        list.append(QVariantMap {
            {QStringLiteral("id"), row.id},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("label"),
                ReminderDue::label(row.due, row.hasTime, now, grid,
                    [&](const QDateTime &due, ReminderDue::Style style) {
                        return formatDue(due, style, grid);
                    })},
            {QStringLiteral("overdue"), status == ReminderDue::Status::overdue},
            {QStringLiteral("color"), row.color ? QColor::fromRgba(*row.color) : Palette::systemGray()},
            {QStringLiteral("ticking"), ticking.contains(row.id)},
            {QStringLiteral("accessibleName"), QStringLiteral("Complete ") + row.title},
        });
    }
    return list;
}

QString RemindersSectionState::moreText() const
{
    // With 9 rows and a limit of 4 this gives "+5 more in your task list"; with exactly 4 it gives
    // nothing.
    if (body() != QLatin1String("rows") || m_model->rows().size() <= limit())
        return {};
    return QStringLiteral("+") + QString::number(m_model->rows().size() - limit())
        + QStringLiteral(" more in your task list");
}

QString RemindersSectionState::errorText() const
{
    // Until access is granted, bodyText() does the explaining.
    if (!m_model || !m_model->accessGranted())
        return {};
    return m_model->lastErrorText();
}

} // namespace brevane
