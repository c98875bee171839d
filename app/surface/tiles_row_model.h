#pragma once

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevane {

class BatteryModel;
class SettingsModel;

// The finished values of the expanded panel's first row, from the settings
// and the battery: what the triage tile says (and says to a screen reader),
// the battery tile's symbol and texts and whether it shows, the two date
// forms; and the row's three ways out (Triage in Preferences, the battery
// window, Preferences), which go out as in-process notifications on the
// settings' centre.
//
// Made by the panel's QML on the main thread; the models it is given must
// outlive it or be cleared first.
class TilesRowModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A SettingsModel; anything else counts as none.
    Q_PROPERTY(QObject *settings READ settings WRITE setSettings NOTIFY settingsChanged FINAL)
    // A BatteryModel; anything else counts as none.
    Q_PROPERTY(QObject *battery READ battery WRITE setBattery NOTIFY batteryChanged FINAL)

    Q_PROPERTY(QString modeText READ modeText NOTIFY triageChanged FINAL)
    // "· " and the Focus that set the mode; empty when no named Focus did.
    Q_PROPERTY(QString focusSuffix READ focusSuffix NOTIFY triageChanged FINAL)
    Q_PROPERTY(QString triageAccessibilityLabel READ triageAccessibilityLabel NOTIFY triageChanged FINAL)

    // On when the setting asks for it and there is a battery to show.
    Q_PROPERTY(bool batteryShown READ batteryShown NOTIFY batteryReadingChanged FINAL)
    Q_PROPERTY(bool batteryCharging READ batteryCharging NOTIFY batteryReadingChanged FINAL)
    Q_PROPERTY(QString batterySymbol READ batterySymbol NOTIFY batteryReadingChanged FINAL)
    Q_PROPERTY(QString batteryText READ batteryText NOTIFY batteryReadingChanged FINAL)
    Q_PROPERTY(
        QString batteryAccessibilityLabel READ batteryAccessibilityLabel NOTIFY batteryReadingChanged FINAL)

public:
    explicit TilesRowModel(QObject *parent = nullptr);
    ~TilesRowModel() override;
    Q_DISABLE_COPY_MOVE(TilesRowModel)

    [[nodiscard]] QObject *settings() const;
    void setSettings(QObject *settings);
    [[nodiscard]] QObject *battery() const;
    void setBattery(QObject *battery);

    [[nodiscard]] QString modeText() const;
    [[nodiscard]] QString focusSuffix() const;
    [[nodiscard]] QString triageAccessibilityLabel() const;
    [[nodiscard]] bool batteryShown() const;
    [[nodiscard]] bool batteryCharging() const;
    [[nodiscard]] QString batterySymbol() const;
    [[nodiscard]] QString batteryText() const;
    [[nodiscard]] QString batteryAccessibilityLabel() const;

    // The day of `date` in the user's language: weekday and month in full
    // ("Wednesday, December 16") or abbreviated ("Wed, Dec 16").
    [[nodiscard]] Q_INVOKABLE static QString longDate(const QDateTime &date);
    [[nodiscard]] Q_INVOKABLE static QString shortDate(const QDateTime &date);

    // Leaves "triage" as the pane Preferences is to open, then asks for Preferences.
    Q_INVOKABLE void openTriage();
    Q_INVOKABLE void openBattery();
    Q_INVOKABLE void openPreferences();

Q_SIGNALS:
    void settingsChanged();
    void batteryChanged();
    void triageChanged();
    void batteryReadingChanged();

private:
    void post(const QString &name);

    QPointer<SettingsModel> m_settings;
    QPointer<BatteryModel> m_battery;
    QList<QMetaObject::Connection> m_settingsConnections;
    QMetaObject::Connection m_batteryConnection;
};

} // namespace brevane
