#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brevane {

class CalendarModel;

// The Panel pane's calendars card: the person's calendars grouped by account,
// each account where its first calendar is met, with how many of its
// calendars show, and which account groups are open. Switching a calendar
// hands the whole hidden set back to the calendar model, which stores it. The
// open groups live as long as the window. Held by the Preferences state; main
// thread only.
class PanelPaneModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Preferences state owns the Panel pane's model")
    // account, shownText ("2 of 3 shown"), expanded, and calendars: id, title,
    // color, shown, accessibleLabel.
    Q_PROPERTY(QVariantList calendarGroups READ calendarGroups NOTIFY calendarsChanged FINAL)
    // The one note shown without calendars, "" while there are some.
    Q_PROPERTY(QString calendarsNote READ calendarsNote NOTIFY calendarsChanged FINAL)

public:
    explicit PanelPaneModel(CalendarModel *calendar, QObject *parent = nullptr);
    ~PanelPaneModel() override;
    Q_DISABLE_COPY_MOVE(PanelPaneModel)

    [[nodiscard]] QVariantList calendarGroups() const;
    [[nodiscard]] QString calendarsNote() const;
    [[nodiscard]] const QSet<QString> &expandedAccounts() const { return m_expanded; }

    Q_INVOKABLE void setAccountExpanded(const QString &account, bool expanded);
    Q_INVOKABLE void setCalendarShown(const QString &id, bool shown);
    // A pomodoro length as its stepper shows it ("25 min").
    [[nodiscard]] Q_INVOKABLE static QString minutesText(int minutes);

Q_SIGNALS:
    void calendarsChanged();

private:
    CalendarModel *m_calendar;
    QSet<QString> m_expanded;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace brevane
