#pragma once

#include "core/cards/triage_mode.h"
#include "core/cards/triage_source.h"
#include "platform/defaults/user_defaults.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brevane {

class NotificationCenter;

// Every user setting as an observable property, each kept in the user defaults under its own key,
// plus four pieces of run-time state that are shown but never stored (the mirror's status line, who
// set the triage mode, the applied Focus's name and a request to open a Preferences pane).
//
// One instance, made by the application shell at start and shared with every model and view that
// needs a setting; main thread only.
//
// Writing: a setting is written to its key on every assignment, also when the value is unchanged
// (Preferences relies on the write), while its NOTIFY signal fires only on a real change. The triage
// mode is the exception: it is written only when it changes, and then "BrevaneFocusChanged" is posted
// on the notification centre it was given, synchronously, without user info.
class SettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one settings model")
    Q_PROPERTY(
        bool showNowPlaying READ showNowPlaying WRITE setShowNowPlaying NOTIFY showNowPlayingChanged FINAL)
    Q_PROPERTY(bool showLyrics READ showLyrics WRITE setShowLyrics NOTIFY showLyricsChanged FINAL)
    Q_PROPERTY(bool showCalendar READ showCalendar WRITE setShowCalendar NOTIFY showCalendarChanged FINAL)
    Q_PROPERTY(QString calendarView READ calendarView WRITE setCalendarView NOTIFY calendarViewChanged FINAL)
    Q_PROPERTY(bool showReminders READ showReminders WRITE setShowReminders NOTIFY showRemindersChanged FINAL)
    Q_PROPERTY(bool showTimer READ showTimer WRITE setShowTimer NOTIFY showTimerChanged FINAL)
    Q_PROPERTY(int pomodoroWork READ pomodoroWork WRITE setPomodoroWork NOTIFY pomodoroWorkChanged FINAL)
    Q_PROPERTY(int pomodoroShortBreak READ pomodoroShortBreak WRITE setPomodoroShortBreak NOTIFY
            pomodoroShortBreakChanged FINAL)
    Q_PROPERTY(int pomodoroLongBreak READ pomodoroLongBreak WRITE setPomodoroLongBreak NOTIFY
            pomodoroLongBreakChanged FINAL)
    Q_PROPERTY(bool remindersShowAll READ remindersShowAll WRITE setRemindersShowAll NOTIFY
            remindersShowAllChanged FINAL)
    Q_PROPERTY(QString openMode READ openMode WRITE setOpenMode NOTIFY openModeChanged FINAL)
    Q_PROPERTY(double hoverDelay READ hoverDelay WRITE setHoverDelay NOTIFY hoverDelayChanged FINAL)
    Q_PROPERTY(
        bool peekNowPlaying READ peekNowPlaying WRITE setPeekNowPlaying NOTIFY peekNowPlayingChanged FINAL)
    Q_PROPERTY(bool meetingAlerts READ meetingAlerts WRITE setMeetingAlerts NOTIFY meetingAlertsChanged FINAL)
    Q_PROPERTY(bool showShelf READ showShelf WRITE setShowShelf NOTIFY showShelfChanged FINAL)
    Q_PROPERTY(bool showBattery READ showBattery WRITE setShowBattery NOTIFY showBatteryChanged FINAL)
    Q_PROPERTY(bool batteryAlerts READ batteryAlerts WRITE setBatteryAlerts NOTIFY batteryAlertsChanged FINAL)
    Q_PROPERTY(int batteryWarnLevel READ batteryWarnLevel WRITE setBatteryWarnLevel NOTIFY
            batteryWarnLevelChanged FINAL)
    Q_PROPERTY(int batteryCriticalLevel READ batteryCriticalLevel WRITE setBatteryCriticalLevel NOTIFY
            batteryCriticalLevelChanged FINAL)
    Q_PROPERTY(bool batteryFullAlert READ batteryFullAlert WRITE setBatteryFullAlert NOTIFY
            batteryFullAlertChanged FINAL)
    Q_PROPERTY(int batteryTempAlert READ batteryTempAlert WRITE setBatteryTempAlert NOTIFY
            batteryTempAlertChanged FINAL)
    Q_PROPERTY(bool showCardsInNotch READ showCardsInNotch WRITE setShowCardsInNotch NOTIFY
            showCardsInNotchChanged FINAL)
    Q_PROPERTY(bool liveMusic READ liveMusic WRITE setLiveMusic NOTIFY liveMusicChanged FINAL)
    Q_PROPERTY(bool liveVIP READ liveVIP WRITE setLiveVIP NOTIFY liveVIPChanged FINAL)
    Q_PROPERTY(bool liveMeeting READ liveMeeting WRITE setLiveMeeting NOTIFY liveMeetingChanged FINAL)
    Q_PROPERTY(bool liveTimer READ liveTimer WRITE setLiveTimer NOTIFY liveTimerChanged FINAL)
    Q_PROPERTY(QStringList mirrorVIPNames READ mirrorVIPNames WRITE setMirrorVIPNames NOTIFY
            mirrorVIPNamesChanged FINAL)
    Q_PROPERTY(bool mirrorNotifications READ mirrorNotifications WRITE setMirrorNotifications NOTIFY
            mirrorNotificationsChanged FINAL)
    Q_PROPERTY(bool showCardsInCenter READ showCardsInCenter WRITE setShowCardsInCenter NOTIFY
            showCardsInCenterChanged FINAL)
    Q_PROPERTY(bool cardSounds READ cardSounds WRITE setCardSounds NOTIFY cardSoundsChanged FINAL)
    Q_PROPERTY(bool soundVIP READ soundVIP WRITE setSoundVIP NOTIFY soundVIPChanged FINAL)
    Q_PROPERTY(bool soundUrgent READ soundUrgent WRITE setSoundUrgent NOTIFY soundUrgentChanged FINAL)
    Q_PROPERTY(bool soundOTP READ soundOTP WRITE setSoundOTP NOTIFY soundOTPChanged FINAL)
    Q_PROPERTY(bool soundMeeting READ soundMeeting WRITE setSoundMeeting NOTIFY soundMeetingChanged FINAL)
    Q_PROPERTY(bool soundAgent READ soundAgent WRITE setSoundAgent NOTIFY soundAgentChanged FINAL)
    Q_PROPERTY(bool soundTimer READ soundTimer WRITE setSoundTimer NOTIFY soundTimerChanged FINAL)
    Q_PROPERTY(bool hideFromCapture READ hideFromCapture WRITE setHideFromCapture NOTIFY
            hideFromCaptureChanged FINAL)
    Q_PROPERTY(bool edgeFlash READ edgeFlash WRITE setEdgeFlash NOTIFY edgeFlashChanged FINAL)
    Q_PROPERTY(bool showOTP READ showOTP WRITE setShowOTP NOTIFY showOTPChanged FINAL)
    Q_PROPERTY(bool autoCopyOTP READ autoCopyOTP WRITE setAutoCopyOTP NOTIFY autoCopyOTPChanged FINAL)
    Q_PROPERTY(bool keepHistory READ keepHistory WRITE setKeepHistory NOTIFY keepHistoryChanged FINAL)
    Q_PROPERTY(bool sendCrashReports READ sendCrashReports WRITE setSendCrashReports NOTIFY
            sendCrashReportsChanged FINAL)
    Q_PROPERTY(QString menuBarIcon READ menuBarIcon WRITE setMenuBarIcon NOTIFY menuBarIconChanged FINAL)
    Q_PROPERTY(QString emailOpenTarget READ emailOpenTarget WRITE setEmailOpenTarget NOTIFY
            emailOpenTargetChanged FINAL)
    Q_PROPERTY(QStringList knownFocusLabels READ knownFocusLabels WRITE setKnownFocusLabels NOTIFY
            knownFocusLabelsChanged FINAL)
    Q_PROPERTY(
        QVariantMap focusIcons READ focusIconsValue WRITE setFocusIconsValue NOTIFY focusIconsChanged FINAL)
    // The triage mode and who set it by raw value; the two optional texts as null when there is none.
    Q_PROPERTY(QString mode READ modeRawValue WRITE setModeRawValue NOTIFY modeChanged FINAL)
    Q_PROPERTY(QString mirrorStatus READ mirrorStatus WRITE setMirrorStatus NOTIFY mirrorStatusChanged FINAL)
    Q_PROPERTY(
        QString modeSource READ modeSourceRawValue WRITE setModeSourceRawValue NOTIFY modeSourceChanged FINAL)
    Q_PROPERTY(
        QVariant focusLabel READ focusLabelValue WRITE setFocusLabelValue NOTIFY focusLabelChanged FINAL)
    Q_PROPERTY(QVariant requestedPrefsPane READ requestedPrefsPaneValue WRITE setRequestedPrefsPaneValue
            NOTIFY requestedPrefsPaneChanged FINAL)

public:
    // Registers the setting defaults in `defaults` and reads every setting from it. The only write is
    // the triage mode's migration from the old on/off Focus switch, when "triageMode" holds no mode.
    SettingsModel(UserDefaults &defaults, NotificationCenter &notifications, QObject *parent = nullptr);
    ~SettingsModel() override;
    Q_DISABLE_COPY_MOVE(SettingsModel)

    [[nodiscard]] bool showNowPlaying() const { return m_showNowPlaying; }
    void setShowNowPlaying(bool value);
    [[nodiscard]] bool showLyrics() const { return m_showLyrics; }
    void setShowLyrics(bool value);
    [[nodiscard]] bool showCalendar() const { return m_showCalendar; }
    void setShowCalendar(bool value);
    [[nodiscard]] QString calendarView() const { return m_calendarView; }
    void setCalendarView(const QString &value);
    [[nodiscard]] bool showReminders() const { return m_showReminders; }
    void setShowReminders(bool value);
    [[nodiscard]] bool showTimer() const { return m_showTimer; }
    void setShowTimer(bool value);
    [[nodiscard]] int pomodoroWork() const { return m_pomodoroWork; }
    void setPomodoroWork(int value);
    [[nodiscard]] int pomodoroShortBreak() const { return m_pomodoroShortBreak; }
    void setPomodoroShortBreak(int value);
    [[nodiscard]] int pomodoroLongBreak() const { return m_pomodoroLongBreak; }
    void setPomodoroLongBreak(int value);
    [[nodiscard]] bool remindersShowAll() const { return m_remindersShowAll; }
    void setRemindersShowAll(bool value);
    [[nodiscard]] QString openMode() const { return m_openMode; }
    void setOpenMode(const QString &value);
    [[nodiscard]] double hoverDelay() const { return m_hoverDelay; }
    void setHoverDelay(double value);
    [[nodiscard]] bool peekNowPlaying() const { return m_peekNowPlaying; }
    void setPeekNowPlaying(bool value);
    [[nodiscard]] bool meetingAlerts() const { return m_meetingAlerts; }
    void setMeetingAlerts(bool value);
    [[nodiscard]] bool showShelf() const { return m_showShelf; }
    void setShowShelf(bool value);
    [[nodiscard]] bool showBattery() const { return m_showBattery; }
    void setShowBattery(bool value);
    [[nodiscard]] bool batteryAlerts() const { return m_batteryAlerts; }
    void setBatteryAlerts(bool value);
    [[nodiscard]] int batteryWarnLevel() const { return m_batteryWarnLevel; }
    void setBatteryWarnLevel(int value);
    [[nodiscard]] int batteryCriticalLevel() const { return m_batteryCriticalLevel; }
    void setBatteryCriticalLevel(int value);
    [[nodiscard]] bool batteryFullAlert() const { return m_batteryFullAlert; }
    void setBatteryFullAlert(bool value);
    [[nodiscard]] int batteryTempAlert() const { return m_batteryTempAlert; }
    void setBatteryTempAlert(int value);
    [[nodiscard]] bool showCardsInNotch() const { return m_showCardsInNotch; }
    void setShowCardsInNotch(bool value);
    [[nodiscard]] bool liveMusic() const { return m_liveMusic; }
    void setLiveMusic(bool value);
    [[nodiscard]] bool liveVIP() const { return m_liveVIP; }
    void setLiveVIP(bool value);
    [[nodiscard]] bool liveMeeting() const { return m_liveMeeting; }
    void setLiveMeeting(bool value);
    [[nodiscard]] bool liveTimer() const { return m_liveTimer; }
    void setLiveTimer(bool value);
    [[nodiscard]] QStringList mirrorVIPNames() const { return m_mirrorVIPNames; }
    void setMirrorVIPNames(const QStringList &value);
    [[nodiscard]] bool mirrorNotifications() const { return m_mirrorNotifications; }
    void setMirrorNotifications(bool value);
    [[nodiscard]] bool showCardsInCenter() const { return m_showCardsInCenter; }
    void setShowCardsInCenter(bool value);
    [[nodiscard]] bool cardSounds() const { return m_cardSounds; }
    void setCardSounds(bool value);
    [[nodiscard]] bool soundVIP() const { return m_soundVIP; }
    void setSoundVIP(bool value);
    [[nodiscard]] bool soundUrgent() const { return m_soundUrgent; }
    void setSoundUrgent(bool value);
    [[nodiscard]] bool soundOTP() const { return m_soundOTP; }
    void setSoundOTP(bool value);
    [[nodiscard]] bool soundMeeting() const { return m_soundMeeting; }
    void setSoundMeeting(bool value);
    [[nodiscard]] bool soundAgent() const { return m_soundAgent; }
    void setSoundAgent(bool value);
    [[nodiscard]] bool soundTimer() const { return m_soundTimer; }
    void setSoundTimer(bool value);
    [[nodiscard]] bool hideFromCapture() const { return m_hideFromCapture; }
    void setHideFromCapture(bool value);
    [[nodiscard]] bool edgeFlash() const { return m_edgeFlash; }
    void setEdgeFlash(bool value);
    [[nodiscard]] bool showOTP() const { return m_showOTP; }
    void setShowOTP(bool value);
    [[nodiscard]] bool autoCopyOTP() const { return m_autoCopyOTP; }
    void setAutoCopyOTP(bool value);
    [[nodiscard]] bool keepHistory() const { return m_keepHistory; }
    void setKeepHistory(bool value);
    [[nodiscard]] bool sendCrashReports() const { return m_sendCrashReports; }
    void setSendCrashReports(bool value);
    [[nodiscard]] QString menuBarIcon() const { return m_menuBarIcon; }
    void setMenuBarIcon(const QString &value);
    [[nodiscard]] QString emailOpenTarget() const { return m_emailOpenTarget; }
    void setEmailOpenTarget(const QString &value);
    [[nodiscard]] QStringList knownFocusLabels() const { return m_knownFocusLabels; }
    void setKnownFocusLabels(const QStringList &value);

    // The user's symbol per Focus, keyed by FocusGlyph::key().
    [[nodiscard]] QMap<QString, QString> focusIcons() const { return m_focusIcons; }
    void setFocusIcons(const QMap<QString, QString> &value);

    [[nodiscard]] TriageMode mode() const { return m_mode; }
    void setMode(TriageMode value);

    [[nodiscard]] QString mirrorStatus() const { return m_mirrorStatus; }
    void setMirrorStatus(const QString &value);
    [[nodiscard]] TriageSource modeSource() const { return m_modeSource; }
    void setModeSource(TriageSource value);
    [[nodiscard]] std::optional<QString> focusLabel() const { return m_focusLabel; }
    void setFocusLabel(const std::optional<QString> &value);
    // Preferences opens the pane with this raw value and clears it.
    [[nodiscard]] std::optional<QString> requestedPrefsPane() const { return m_requestedPrefsPane; }
    void setRequestedPrefsPane(const std::optional<QString> &value);

    // The centre its own notifications go out on, for views that post beside a setting they write.
    [[nodiscard]] NotificationCenter &notifications() const { return m_notifications; }

    // Remembers the name of a Focus whose filter was applied, for Preferences: appends it trimmed, in
    // its own letter case, unless it is unnamed ("Focus" or blank) or already known in any letter case
    // or with other surrounding blanks.
    void noteFocusLabel(const std::optional<QString> &label);

    // The forms QML binds to. An unknown raw value, or a dictionary with a value that is not a
    // string, is refused and changes nothing.
    [[nodiscard]] QVariantMap focusIconsValue() const;
    void setFocusIconsValue(const QVariantMap &value);
    [[nodiscard]] QString modeRawValue() const;
    void setModeRawValue(const QString &raw);
    [[nodiscard]] QString modeSourceRawValue() const;
    void setModeSourceRawValue(const QString &raw);
    [[nodiscard]] QVariant focusLabelValue() const;
    void setFocusLabelValue(const QVariant &value);
    [[nodiscard]] QVariant requestedPrefsPaneValue() const;
    void setRequestedPrefsPaneValue(const QVariant &value);

Q_SIGNALS:
    void showNowPlayingChanged();
    void showLyricsChanged();
    void showCalendarChanged();
    void calendarViewChanged();
    void showRemindersChanged();
    void showTimerChanged();
    void pomodoroWorkChanged();
    void pomodoroShortBreakChanged();
    void pomodoroLongBreakChanged();
    void remindersShowAllChanged();
    void openModeChanged();
    void hoverDelayChanged();
    void peekNowPlayingChanged();
    void meetingAlertsChanged();
    void showShelfChanged();
    void showBatteryChanged();
    void batteryAlertsChanged();
    void batteryWarnLevelChanged();
    void batteryCriticalLevelChanged();
    void batteryFullAlertChanged();
    void batteryTempAlertChanged();
    void showCardsInNotchChanged();
    void liveMusicChanged();
    void liveVIPChanged();
    void liveMeetingChanged();
    void liveTimerChanged();
    void mirrorVIPNamesChanged();
    void mirrorNotificationsChanged();
    void showCardsInCenterChanged();
    void cardSoundsChanged();
    void soundVIPChanged();
    void soundUrgentChanged();
    void soundOTPChanged();
    void soundMeetingChanged();
    void soundAgentChanged();
    void soundTimerChanged();
    void hideFromCaptureChanged();
    void edgeFlashChanged();
    void showOTPChanged();
    void autoCopyOTPChanged();
    void keepHistoryChanged();
    void sendCrashReportsChanged();
    void menuBarIconChanged();
    void emailOpenTargetChanged();
    void knownFocusLabelsChanged();
    void focusIconsChanged();
    void modeChanged();
    void mirrorStatusChanged();
    void modeSourceChanged();
    void focusLabelChanged();
    void requestedPrefsPaneChanged();

private:
    // One stored setting: its key, its type and default, its member and its change signal.
    template<typename T>
    struct Setting;
    // Every stored setting, each declared once.
    struct Table;

    void registerDefaults();
    void readStoredSettings();
    void readMode();

    // Sets the member, signals a real change, then writes the member's value under `key` whatever
    // happened: the write is wanted also for an unchanged value.
    template<typename T>
    void assignPersisted(T &member, const T &value, const QString &key, void (SettingsModel::*changed)());
    template<typename T>
    void assign(const Setting<T> &setting, const T &value);
    // Run-time state: set and signalled on a real change, never written.
    template<typename T>
    void assignTransient(T &member, const T &value, void (SettingsModel::*changed)());

    UserDefaults &m_defaults;
    NotificationCenter &m_notifications;

    bool m_showNowPlaying {};
    bool m_showLyrics {};
    bool m_showCalendar {};
    QString m_calendarView {};
    bool m_showReminders {};
    bool m_showTimer {};
    int m_pomodoroWork {};
    int m_pomodoroShortBreak {};
    int m_pomodoroLongBreak {};
    bool m_remindersShowAll {};
    QString m_openMode {};
    double m_hoverDelay {};
    bool m_peekNowPlaying {};
    bool m_meetingAlerts {};
    bool m_showShelf {};
    bool m_showBattery {};
    bool m_batteryAlerts {};
    int m_batteryWarnLevel {};
    int m_batteryCriticalLevel {};
    bool m_batteryFullAlert {};
    int m_batteryTempAlert {};
    bool m_showCardsInNotch {};
    bool m_liveMusic {};
    bool m_liveVIP {};
    bool m_liveMeeting {};
    bool m_liveTimer {};
    QStringList m_mirrorVIPNames {};
    bool m_mirrorNotifications {};
    bool m_showCardsInCenter {};
    bool m_cardSounds {};
    bool m_soundVIP {};
    bool m_soundUrgent {};
    bool m_soundOTP {};
    bool m_soundMeeting {};
    bool m_soundAgent {};
    bool m_soundTimer {};
    bool m_hideFromCapture {};
    bool m_edgeFlash {};
    bool m_showOTP {};
    bool m_autoCopyOTP {};
    bool m_keepHistory {};
    bool m_sendCrashReports {};
    QString m_menuBarIcon {};
    QString m_emailOpenTarget {};
    QStringList m_knownFocusLabels {};
    QMap<QString, QString> m_focusIcons;
    TriageMode m_mode = TriageMode::everything;

    QString m_mirrorStatus;
    TriageSource m_modeSource = TriageSource::unset;
    std::optional<QString> m_focusLabel;
    std::optional<QString> m_requestedPrefsPane;
};

} // namespace brevane
