/*
 * Turns the calendar model's flat list of sources into nested rows for QML and writes visibility
 * switches back to it. The rows are not cached: a read rebuilds them from the model's sources and
 * hidden ids plus the local set of open accounts. A switch goes out as a new hidden set, and the
 * view refreshes once the calendar model signals the change.
 */
#include "app/prefs/panel_pane_model.h"

#include "app/calendar/calendar_model.h"

#include <QColor>

namespace brevane {

using namespace Qt::StringLiterals;

PanelPaneModel::PanelPaneModel(CalendarModel *calendar, QObject *parent)
    : QObject(parent)
    , m_calendar(calendar)
{
    if (!calendar)
        return;
    // All three feed the one signal both properties notify with; access counts too, since the
    // note's wording depends on it.
    for (auto signal :
        {&CalendarModel::sourcesChanged, &CalendarModel::hiddenIDsChanged, &CalendarModel::accessChanged})
        m_connections.push_back(connect(calendar, signal, this, &PanelPaneModel::calendarsChanged));
}

PanelPaneModel::~PanelPaneModel()
{
    // Cut before the members are destroyed, so a late calendar signal cannot make a listener read
    // a half-destroyed model.
    for (const QMetaObject::Connection &connection : m_connections)
        disconnect(connection);
}

QVariantList PanelPaneModel::calendarGroups() const
{
    QVariantList groups;
    if (!m_calendar)
        return groups;
    const QList<CalendarModel::Source> &sources = m_calendar->sources();
    const QSet<QString> &hidden = m_calendar->hiddenIDs();
    QStringList accounts;
    // This pass fixes the group order, the next gathers each account's calendars even when
    // accounts interleave: sources of A, B, A give group A with two calendars, then B with one.
    for (const CalendarModel::Source &source : sources)
        if (!accounts.contains(source.account))
            accounts.append(source.account);
    for (const QString &account : std::as_const(accounts)) {
        QVariantList calendars;
        int shown = 0;
        for (const CalendarModel::Source &source : sources) {
            if (source.account != account)
                continue;
            const bool visible = !hidden.contains(source.id);
            shown += visible ? 1 : 0;
            calendars.append(QVariantMap {
                {u"id"_s, source.id},
                {u"title"_s, source.title},
                // The system gray for a calendar without a colour.
                {u"color"_s, source.color ? QColor::fromRgba(*source.color) : QColor(142, 142, 147)},
                {u"shown"_s, visible},
                {u"accessibleLabel"_s, source.title + u", "_s + account + u" calendar"_s},
            });
        }
        groups.append(QVariantMap {
            {u"account"_s, account},
            {u"shownText"_s, u"%1 of %2 shown"_s.arg(shown).arg(calendars.size())},
            {u"expanded"_s, m_expanded.contains(account)},
            {u"calendars"_s, calendars},
        });
    }
    return groups;
}

QString PanelPaneModel::calendarsNote() const
{
    if (m_calendar && !m_calendar->sources().isEmpty())
        return {};
    return m_calendar && m_calendar->accessGranted()
        ? u"No calendars found on this computer."_s
        : u"Turn on Calendar access to choose which calendars show."_s;
}

void PanelPaneModel::setAccountExpanded(const QString &account, bool expanded)
{
    if (m_expanded.contains(account) == expanded)
        return;
    if (expanded)
        m_expanded.insert(account);
    else
        m_expanded.remove(account);
    Q_EMIT calendarsChanged();
}

void PanelPaneModel::setCalendarShown(const QString &id, bool shown)
{
    if (!m_calendar)
        return;
    // Edits a copy. No signal is emitted here, as the refresh arrives through the model's
    // hiddenIDsChanged.
    QSet<QString> hidden = m_calendar->hiddenIDs();
    if (shown)
        hidden.remove(id);
    else
        hidden.insert(id);
    m_calendar->setHiddenIDs(hidden);
}

QString PanelPaneModel::minutesText(int minutes)
{
    return QString::number(minutes) + u" min"_s;
}

} // namespace brevane
