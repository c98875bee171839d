#pragma once

#include "app/calendar/calendar_model.h"
#include "app/cards/settings_model.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// What the calendar section shows, worked out for its view: the mode picker,
// the access message, today's rows, the week strip or month grid with each
// day's number, dots and spoken label, and the selected day's list. The view
// owns one, hands it the calendar model and the settings, and forwards taps.
// The selected day and the shown month are this object's own state; the mode
// lives in the settings ("calendarView"). Main thread only.
class CalendarSectionState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brevane::CalendarModel *calendar READ calendar WRITE setCalendar NOTIFY inputsChanged FINAL)
    Q_PROPERTY(brevane::SettingsModel *settings READ settings WRITE setSettings NOTIFY inputsChanged FINAL)
    // Every shown value changes together.
    Q_PROPERTY(QString mode READ mode NOTIFY changed FINAL)
    // Maps with "value", "title", "current" and "accessibleName".
    Q_PROPERTY(QVariantList modes READ modes NOTIFY changed FINAL)
    // "denied", "requesting", "today", "week" or "month".
    Q_PROPERTY(QString body READ body NOTIFY changed FINAL)
    Q_PROPERTY(QString accessText READ accessText NOTIFY changed FINAL)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed FINAL)
    // Event rows: maps with "dot" (colour), "time" and "title".
    Q_PROPERTY(QVariantList todayRows READ todayRows NOTIFY changed FINAL)
    // Day cells: maps with "day", "number", "today", "selected", "dimmed",
    // "dots" (up to three colours) and "label".
    Q_PROPERTY(QVariantList weekCells READ weekCells NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList monthCells READ monthCells NOTIFY changed FINAL)
    // The weekday letters over the week strip's and the month grid's columns.
    Q_PROPERTY(QStringList weekLetters READ weekLetters NOTIFY changed FINAL)
    Q_PROPERTY(QStringList monthLetters READ monthLetters NOTIFY changed FINAL)
    Q_PROPERTY(QString dayTitle READ dayTitle NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList dayRows READ dayRows NOTIFY changed FINAL)
    // "+N more" under four rows, or empty.
    Q_PROPERTY(QString moreText READ moreText NOTIFY changed FINAL)
    // "Nothing on <weekday>" for a day without events, or empty.
    Q_PROPERTY(QString dayEmptyText READ dayEmptyText NOTIFY changed FINAL)
    // Where calendars come from, while the store holds none; empty otherwise.
    Q_PROPERTY(QString noCalendarsText READ noCalendarsText NOTIFY changed FINAL)

public:
    explicit CalendarSectionState(QObject *parent = nullptr);
    ~CalendarSectionState() override;
    Q_DISABLE_COPY_MOVE(CalendarSectionState)

    [[nodiscard]] CalendarModel *calendar() const { return m_calendar; }
    void setCalendar(CalendarModel *calendar);
    [[nodiscard]] SettingsModel *settings() const { return m_settings; }
    void setSettings(SettingsModel *settings);

    // The section came on screen: ask the model for the days it shows. After
    // a night away, a selected day that was today, or one the shown week no
    // longer holds, moves to the new today.
    Q_INVOKABLE void appear();
    // A picker button: resets the selected day and the month, stores the mode.
    Q_INVOKABLE void selectMode(const QString &mode);
    Q_INVOKABLE void stepMonth(int months);
    Q_INVOKABLE void selectDay(const QDateTime &day);

    [[nodiscard]] QString mode() const;
    [[nodiscard]] QVariantList modes() const;
    [[nodiscard]] QString body() const;
    [[nodiscard]] QString accessText() const;
    [[nodiscard]] QString monthTitle() const;
    [[nodiscard]] QVariantList todayRows() const;
    [[nodiscard]] QVariantList weekCells() const;
    [[nodiscard]] QVariantList monthCells() const;
    [[nodiscard]] QStringList weekLetters() const;
    [[nodiscard]] QStringList monthLetters() const;
    [[nodiscard]] QString dayTitle() const;
    [[nodiscard]] QVariantList dayRows() const;
    [[nodiscard]] QString moreText() const;
    [[nodiscard]] QString dayEmptyText() const;
    [[nodiscard]] QString noCalendarsText() const;

    [[nodiscard]] QDateTime selected() const { return m_selected; }
    [[nodiscard]] QDateTime month() const { return m_month; }

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] QDateTime today() const;
    [[nodiscard]] QVariantList cells(const QList<QDateTime> &days, bool dimOtherMonths) const;
    void connectInputs();
    void requestVisibleDays();
    void select(const QDateTime &day);
    void followToday();

    QPointer<CalendarModel> m_calendar;
    QPointer<SettingsModel> m_settings;
    QList<QMetaObject::Connection> m_connections;
    QDateTime m_selected;
    // The selected day was today when it was chosen.
    bool m_selectedToday = false;
    QDateTime m_month;
    bool m_appeared = false;
};

} // namespace brevane
