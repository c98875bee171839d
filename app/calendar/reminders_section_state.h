#pragma once

#include "app/calendar/reminders_model.h"
#include "app/cards/settings_model.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// What the reminders section shows, worked out for its view: the count badge,
// the Today / All switch, which body (an access text, an empty text or the
// rows), each row's label and colours, the "more" line and the last error.
// The view owns one, hands it the reminders model and the settings, and
// forwards presses. Main thread only.
class RemindersSectionState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brevane::RemindersModel *model READ model WRITE setModel NOTIFY inputsChanged FINAL)
    Q_PROPERTY(brevane::SettingsModel *settings READ settings WRITE setSettings NOTIFY inputsChanged FINAL)
    // Every shown value changes together.
    // The number of rows, all of them; empty without rows.
    Q_PROPERTY(QString countText READ countText NOTIFY changed FINAL)
    // Maps with "value" (bool), "title", "current" and "accessibleName".
    Q_PROPERTY(QVariantList modes READ modes NOTIFY changed FINAL)
    // "denied", "waiting", "empty" or "rows".
    Q_PROPERTY(QString body READ body NOTIFY changed FINAL)
    // The access or empty text; empty with rows.
    Q_PROPERTY(QString bodyText READ bodyText NOTIFY changed FINAL)
    // The shown rows: maps with "id", "title", "label", "overdue", "color",
    // "ticking" and "accessibleName".
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed FINAL)
    Q_PROPERTY(QString moreText READ moreText NOTIFY changed FINAL)
    // The model's last error while access is granted; empty otherwise.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed FINAL)

public:
    static constexpr int kDefaultLimit = 4;
    static constexpr int kShowAllLimit = 6;

    explicit RemindersSectionState(QObject *parent = nullptr);
    ~RemindersSectionState() override;
    Q_DISABLE_COPY_MOVE(RemindersSectionState)

    [[nodiscard]] RemindersModel *model() const { return m_model; }
    void setModel(RemindersModel *model);
    [[nodiscard]] SettingsModel *settings() const { return m_settings; }
    void setSettings(SettingsModel *settings);

    // The section came on screen: the model follows the setting and refetches.
    Q_INVOKABLE void appear();
    // A switch button.
    Q_INVOKABLE void selectShowAll(bool showAll);
    // A check button.
    Q_INVOKABLE void tick(const QString &id);

    [[nodiscard]] QString countText() const;
    [[nodiscard]] QVariantList modes() const;
    [[nodiscard]] QString body() const;
    [[nodiscard]] QString bodyText() const;
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] QString moreText() const;
    [[nodiscard]] QString errorText() const;

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    [[nodiscard]] bool showAll() const;
    [[nodiscard]] int limit() const;
    void connectInputs();

    QPointer<RemindersModel> m_model;
    QPointer<SettingsModel> m_settings;
    QList<QMetaObject::Connection> m_connections;
    bool m_appeared = false;
};

} // namespace brevane
