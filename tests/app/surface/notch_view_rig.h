#pragma once

#include "app/base/keychain.h"
#include "app/calendar/calendar_model.h"
#include "app/calendar/focus_timer_model.h"
#include "app/calendar/reminders_model.h"
#include "app/cards/activity_model.h"
#include "app/cards/settings_model.h"
#include "app/media/audio_levels_model.h"
#include "app/media/battery_model.h"
#include "app/media/lyrics_model.h"
#include "app/media/now_playing_model.h"
#include "app/media/volume_model.h"
#include "app/messages/ai_store.h"
#include "app/surface/layout_model.h"
#include "app/surface/live_activity_model.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/app/recording_shelf.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/qml_test_engine.h"
#include "tests/fakes/temp_home.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTemporaryDir>

namespace brevane {

// The real models a notch view stands on (settings over a private defaults
// file, the card model, the live-activity model over its real sources, the
// layout record, the expanded panel's tiles with a shelf that records the
// files handed to it), on one manual clock, and a QML engine
// to load views with.
struct NotchViewRig
{
    NotchViewRig()
    {
        activity.triageMode = [this] { return mode; };
    }

    // Passes the models to a view as its initial properties.
    [[nodiscard]] QVariantMap models()
    {
        return {
            {QStringLiteral("layout"), QVariant::fromValue<QObject *>(&layout)},
            {QStringLiteral("model"), QVariant::fromValue<QObject *>(&activity)},
            {QStringLiteral("settings"), QVariant::fromValue<QObject *>(&settings)},
            {QStringLiteral("nowPlaying"), QVariant::fromValue<QObject *>(&nowPlaying)},
            {QStringLiteral("live"), QVariant::fromValue<QObject *>(&live)},
            {QStringLiteral("aiStore"), QVariant::fromValue<QObject *>(&aiStore)},
            {QStringLiteral("shelf"), QVariant::fromValue<QObject *>(&shelf)},
            {QStringLiteral("battery"), QVariant::fromValue<QObject *>(&battery)},
            {QStringLiteral("calendar"), QVariant::fromValue<QObject *>(&calendar)},
            {QStringLiteral("reminders"), QVariant::fromValue<QObject *>(&reminders)},
            {QStringLiteral("timer"), QVariant::fromValue<QObject *>(&timer)},
            {QStringLiteral("lyrics"), QVariant::fromValue<QObject *>(&lyrics)},
            {QStringLiteral("audioLevels"), QVariant::fromValue<QObject *>(&audioLevels)},
            {QStringLiteral("volume"), QVariant::fromValue<QObject *>(&volume)},
        };
    }

    // Loads a view document with the initial properties; null with the
    // compiler's errors in `errors` when it does not compile (checked first:
    // creating from a broken component would not fail cleanly).
    QQuickItem *load(const QByteArray &document, const QVariantMap &properties = {})
    {
        QQmlComponent probe(&qml.engine());
        probe.setData(document, QUrl(QStringLiteral("qrc:/test/Probe.qml")));
        if (probe.isError()) {
            errors = probe.errorString();
            return nullptr;
        }
        QQuickItem *item = qml.load(document, properties);
        errors = qml.errors();
        return item;
    }

    // Lets deferred work (hops of the models, the views' write-backs) run, then
    // whatever falls due in the next `seconds`.
    void settle(double seconds = 0) { brevane::settle(scheduler, seconds); }

    void holdVIP(const QString &name)
    {
        const TriageMode before = mode;
        mode = TriageMode::silent;
        activity.post(ActivityItem {.title = name, .holdPolicy = HoldPolicy::vip});
        mode = before;
    }

    [[nodiscard]] CalEvent meeting(const QString &title, double secondsAhead) const
    {
        const QDateTime start = scheduler.now().addMSecs(qint64(secondsAhead * 1000));
        return CalEvent {.id = title, .title = title, .start = start, .end = start.addSecs(1800)};
    }

    TempHome home;
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(QStringLiteral("defaults.json"))};
    NotificationCenter notifications;
    SettingsModel settings {defaults, notifications};
    ManualScheduler scheduler;
    TriageMode mode = TriageMode::everything;
    ActivityModel activity {scheduler};
    CalendarModel calendar;
    NowPlayingModel nowPlaying;
    FocusTimerModel timer;
    RemindersModel reminders;
    RecordingShelf shelf;
    BatteryModel battery;
    LyricsModel lyrics;
    AudioLevelsModel audioLevels;
    VolumeModel volume;
    LiveActivityModel live {settings, activity, calendar, nowPlaying, timer, scheduler};
    Keychain keychain {std::make_shared<FakeSecretStore>()};
    AIStore aiStore {notifications, keychain, std::weak_ptr<UserAlerts> {}};
    LayoutModel layout;
    QmlTestEngine qml;
    QString errors;
};

// A named item of a loaded view, searched through the visual tree too (items
// that Repeaters and Loaders make are not QObject children of their parents).
inline QQuickItem *child(QQuickItem *root, const char *name)
{
    const QString wanted = QString::fromLatin1(name);
    if (auto *found = root->findChild<QQuickItem *>(wanted))
        return found;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *item : children) {
        if (item->objectName() == wanted)
            return item;
        if (QQuickItem *found = child(item, name))
            return found;
    }
    return nullptr;
}

// What a screen reader reads of an item: its Accessible.name.
inline QString accessibleName(QQuickItem *item)
{
    return QQmlProperty(item, QStringLiteral("Accessible.name"), qmlContext(item)).read().toString();
}

} // namespace brevane
