#pragma once

#include "app/cards/settings_model.h"
#include "app/prefs/preferences_model.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/app/surface/notch_view_rig.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/qml_test_engine.h"
#include "tests/fakes/recording_announcer.h"
#include "tests/fakes/recording_clipboard.h"
#include "tests/fakes/recording_url_opener.h"

#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace brevane {

// The Preferences state over a real settings model in private defaults, with a
// QML engine to load its views offscreen. Tests that need more of the inputs
// set them in `inputs` before calling make().
struct PrefsRig
{
    PrefsRig() { inputs = baseInputs(); }

    PreferencesModel::Inputs baseInputs()
    {
        PreferencesModel::Inputs base;
        base.settings = &settings;
        base.defaults = &defaults;
        base.announcer = &announcer;
        base.notifications = &notifications;
        base.scheduler = &scheduler;
        base.clipboard = &clipboard;
        base.urlOpener = &urlOpener;
        return base;
    }

    PreferencesModel &make()
    {
        prefs = std::make_unique<PreferencesModel>(inputs);
        return *prefs;
    }

    // A whole QML document over the model, as the property `prefs`.
    QQuickItem *load(const QByteArray &document)
    {
        if (!prefs)
            make();
        return qml.load(document, {{QStringLiteral("prefs"), QVariant::fromValue<QObject *>(prefs.get())}});
    }

    // A pane by its QML type name, `width` wide and tall enough to show all of it.
    QQuickItem *loadPane(const char *pane, int width, int height)
    {
        return load(QByteArray("import Brevane\n") + pane + " { width: " + QByteArray::number(width)
            + "; height: " + QByteArray::number(height) + " }\n");
    }

    // A child of `view` by object name that must be there (a failure names it).
    static QQuickItem *requiredChild(QQuickItem *view, const char *name)
    {
        QQuickItem *found = child(view, name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(QStringLiteral("defaults.json"))};
    NotificationCenter notifications;
    ManualScheduler scheduler;
    SettingsModel settings {defaults, notifications};
    RecordingAnnouncer announcer;
    RecordingClipboard clipboard;
    RecordingUrlOpener urlOpener;
    PreferencesModel::Inputs inputs;
    std::unique_ptr<PreferencesModel> prefs;
    QmlTestEngine qml;
};

} // namespace brevane
