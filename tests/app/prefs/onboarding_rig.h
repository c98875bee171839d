#pragma once

#include "app/base/permissions_model.h"
#include "app/messages/vip_store.h"
#include "app/prefs/onboarding/onboarding_model.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/paths/paths.h"
#include "tests/app/prefs/prefs_rig.h"
#include "tests/fakes/chat_database.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/fakes/temp_home.h"

#include <functional>
#include <memory>

namespace brevane {

// The guide over a temporary home: its Messages database is put in place by the
// test (access means the file is there and readable), and every card request
// the guide posts is recorded.
struct OnboardingRig
{
    OnboardingRig()
    {
        prefs.make();
        cardToken = prefs.notifications.observe(QStringLiteral("BrevanePostTestCard"), nullptr,
            [this](const QVariantMap &info) { cards << info; });
    }

    OnboardingModel &make()
    {
        OnboardingModel::Inputs inputs;
        inputs.prefs = prefs.prefs.get();
        inputs.perms = &perms;
        inputs.vips = &vips;
        inputs.contacts = contacts;
        inputs.contactsQueue = &contactsQueue;
        inputs.messagesDatabase = Paths::messagesDatabase();
        inputs.onDone = [this] { ++done; };
        inputs.followSentTexts = [this](std::function<void(const QString &, qint64)> sent) {
            sentTexts = std::move(sent);
            return std::shared_ptr<void>(this, [this](void *) { sentTexts = nullptr; });
        };
        guide = std::make_unique<OnboardingModel>(inputs);
        return *guide;
    }

    // Brings the database into being (with one old message of the person's own) and lets the
    // permissions model see it.
    ChatDatabase &grantAccess()
    {
        if (!chat) {
            chat = std::make_unique<ChatDatabase>(Paths::messagesDatabase());
            me = chat->addHandle(QStringLiteral("+15550100"));
            chat->addMessage(1, QStringLiteral("an old note to self"), me, {}, std::nullopt, true);
        }
        refresh();
        return *chat;
    }
    void refresh()
    {
        perms.refresh();
        settle(prefs.scheduler);
    }

    TempHome home;
    PrefsRig prefs;
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    PermissionsModel perms {prefs.scheduler, prefs.defaults, *alerts, prefs.urlOpener, [] { return 0; }, {}};
    VIPStore vips {prefs.notifications, alerts};
    // The address books the VIP page reads (none unless a test lends some), on the one queue.
    ContactsStore *contacts = nullptr;
    SerialQueue contactsQueue {QStringLiteral("com.brevane.contacts")};
    std::unique_ptr<ChatDatabase> chat;
    qint64 me = 0;
    std::unique_ptr<OnboardingModel> guide;
    QList<QVariantMap> cards;
    ObservationToken cardToken;
    int done = 0;
    // What the test page follows of the phone's sent texts while it shows.
    std::function<void(const QString &, qint64)> sentTexts;
    // Last, so that the views go before the guide they bind to.
    QmlTestEngine qml;
};

} // namespace brevane
