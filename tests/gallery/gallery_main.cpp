// ./dev gallery: draws every notch view in its main states offscreen, with
// alpha, into PNG files, so that a person can look at them. A tool, not a test:
// it checks nothing and always draws from the real QML over real models.

#include "app/base/keychain.h"
#include "app/calendar/calendar_model.h"
#include "app/calendar/focus_timer_model.h"
#include "app/calendar/reminders_model.h"
#include "app/cards/history_store.h"
#include "app/cards/settings_model.h"
#include "app/mail/email_store.h"
#include "app/media/audio_levels_model.h"
#include "app/media/battery_model.h"
#include "app/media/energy_model.h"
#include "app/media/lyrics_model.h"
#include "app/media/now_playing_model.h"
#include "app/media/shelf_model.h"
#include "app/media/volume_model.h"
#include "app/messages/ai_store.h"
#include "app/messages/vip_store.h"
#include "app/prefs/onboarding/test_text_page_model.h"
#include "app/surface/display_prefs.h"
#include "app/surface/edge_glow_controller.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/notifications/notification_center.h"
#include "platform/paths/paths.h"
#include "tests/app/messages/contacts_picker_rig.h"
#include "tests/app/prefs/onboarding_rig.h"
#include "tests/app/prefs/prefs_rig.h"
#include "tests/app/surface/notch_view_rig.h"
#include "tests/fakes/fake_calendar_store.h"
#include "tests/fakes/fake_power_sources.h"
#include "tests/fakes/fake_screens.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/fake_sound_server.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <memory>
#include <semaphore>
#include <string_view>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The size leaves room around the notch for the wings, the card and the panel; what they do not
// cover stays transparent in the picture.
constexpr char kNotchView[] = "import QtQuick\nimport Brevane\nNotchView { width: 1000; height: 300 }\n";

// Lets animations that are already under way settle for `ms` of real time.
void pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Keeps turning for the whole time, also when no event is pending, so that timers and
    // animations get to run. The 10 bounds a single pass, which keeps the overshoot small.
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Takes the pictures and remembers whether one of them failed. notch(), view() and viewWith()
// differ in which models the view gets, and each ends in save(). A failure is printed and noted,
// and drawing goes on with the next picture, so one run shows everything that is broken.
class Gallery
{
public:
    explicit Gallery(QString folder)
        : m_folder(std::move(folder))
    {
        // The result is not checked: if the folder cannot be made, each picture fails to save and
        // is reported there.
        QDir().mkpath(m_folder);
    }

    // Draws `item` as it stands into <name>.png, keeping its transparency.
    bool save(QQuickItem *item, const QString &name)
    {
        // A view that did not load arrives here as null, so callers can pass on what load() gave
        // them and the run still ends as failed.
        if (!item) {
            QTextStream(stderr) << "gallery: " << name << " did not load\n";
            m_failed = true;
            return false;
        }
        // Time for what starts after loading or after a late change to a model, before the picture
        // is taken.
        pump(150);
        // Only asks for the picture: the item is drawn with a coming frame, and the image is there
        // once `ready` is emitted. The shared pointer keeps the result alive until then.
        QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
        if (!grab) {
            QTextStream(stderr) << "gallery: " << name << " could not be grabbed\n";
            m_failed = true;
            return false;
        }
        bool ready = false;
        QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&ready] { ready = true; });
        QElapsedTimer timer;
        timer.start();
        // The event loop has to turn for the frame to be drawn. After five seconds the picture
        // counts as failed instead of holding up the run.
        while (!ready && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QString path = m_folder + u'/' + name + u".png"_s;
        // Saving also fails when the folder is missing or cannot be written to.
        if (!ready || !grab->image().save(path)) {
            QTextStream(stderr) << "gallery: " << path << " was not written\n";
            m_failed = true;
            return false;
        }
        // Standard output carries the paths of the pictures written and nothing else from here;
        // complaints go to standard error.
        QTextStream(stdout) << path << '\n';
        return true;
    }

    // A notch view over fresh models, set up by `arrange` before it loads so
    // that it shows the state at once rather than animating into it.
    void notch(const QString &name, const std::function<void(NotchViewRig &)> &arrange)
    {
        // A rig for each picture, so no state carries over from the one before.
        NotchViewRig rig;
        rig.layout.setCollapsedSize(QSizeF(200, 32));
        rig.layout.setMenuBarHeight(32);
        arrange(rig);
        // Settled twice: here so that what `arrange` set in motion is done before the view reads
        // the models, and again after loading for what the view itself started.
        rig.settle();
        QQuickItem *view = rig.load(kNotchView, rig.models());
        if (!view)
            QTextStream(stderr) << rig.errors << '\n';
        rig.settle();
        // Also called with a null view, which is how a failed load gets counted.
        save(view, name);
    }

    // A standalone view document over fresh models.
    void view(
        const QString &name, const QByteArray &document,
        const std::function<void(NotchViewRig &)> &arrange = [](NotchViewRig &) {})
    {
        // Unlike notch(), this hands no models to the document, so the document has to create or
        // name what it needs.
        NotchViewRig rig;
        arrange(rig);
        rig.settle();
        QQuickItem *item = rig.load(document);
        if (!item)
            QTextStream(stderr) << rig.errors << '\n';
        rig.settle();
        save(item, name);
    }

    // A standalone view document given `properties` (models made by the caller).
    void viewWith(const QString &name, const QByteArray &document, const QVariantMap &properties)
    {
        // The rig, and the view with it, goes when this returns, so the caller's models have to
        // live only as long as the call.
        NotchViewRig rig;
        rig.settle();
        QQuickItem *item = rig.load(document, properties);
        if (!item)
            QTextStream(stderr) << rig.errors << '\n';
        rig.settle();
        save(item, name);
    }

    [[nodiscard]] bool failed() const { return m_failed; }

private:
    QString m_folder;
    bool m_failed = false;
};

// One sample message for the card pictures, so that they differ in emphasis, tint and persistence
// alone. The tint is stored even when `emphasized` is false.
ActivityItem card(bool emphasized, CardFlash tint, bool persistent = false)
{
    return ActivityItem {.title = u"Maya"_s,
        .message = u"Landed early. Call me when you're free?"_s,
        .symbol = u"message.fill"_s,
        .duration = 8,
        .persistent = persistent,
        .replyHandle = u"+15550100"_s,
        .emphasized = emphasized,
        .emphasisTint = tint};
}

// The calendar section in each mode, over a day with meetings, an all-day
// event and a busy day later in the week.
void drawCalendarSection(Gallery &gallery)
{
    // The rectangle is as tall as the section asks for plus a margin of 16 above and below, so the
    // picture fits whatever the mode shows. The required properties are filled in by viewWith().
    const QByteArray document = R"(import QtQuick
import Brevane
Rectangle {
    required property CalendarModel calendar
    required property SettingsModel settings
    width: 332
    height: section.implicitHeight + 32
    color: "#1c1c1e"
    CalendarSection { id: section; x: 16; y: 16; calendar: parent.calendar; settings: parent.settings }
})";
    for (const char *mode : {"today", "week", "month"}) {
        // Declared first and so removed last, after the objects that keep their file in it.
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(u"defaults.json"_s));
        NotificationCenter notifications;
        SettingsModel settings(defaults, notifications);
        // The mode is set before the view loads, so the section opens in it.
        settings.setCalendarView(QString::fromLatin1(mode));
        ManualScheduler scheduler;
        FakeCalendarStore store;
        store.setCalendars(
            {{u"work"_s, u"Work"_s, u"Office"_s, 0xff5e8bffu}, {u"home"_s, u"Home"_s, {}, 0xffff9f0au}});
        CalendarModel calendar(store, scheduler, defaults);
        // The manual clock's time, not the real one. The date is taken in the calendar's own zone,
        // so that "today" is the same day here as in the grid.
        const QDateTime now = scheduler.now();
        const QDate today = now.toTimeZone(calendar.gridCalendar().zone).date();
        // Day 0 is today: at(2, 9, 45) is a quarter to ten the day after tomorrow.
        auto at = [&](int day, int hour, int minute) {
            return QDateTime(today.addDays(day), QTime(hour, minute), calendar.gridCalendar().zone);
        };
        // The first event starts 240 seconds from now and ends at 2040, so it is a half-hour
        // meeting four minutes away. The all-day one ends at the start of the day after tomorrow,
        // which makes it two days long.
        QList<StoreEvent> events {
            {.id = u"1"_s,
                .calendarId = u"work"_s,
                .title = u"Design review"_s,
                .start = now.addSecs(240),
                .end = now.addSecs(2040),
                .color = 0xff5e8bffu,
                .location = u"https://acme.zoom.us/j/1"_s},
            {.id = u"2"_s,
                .calendarId = u"home"_s,
                .title = u"Lunch with Sam"_s,
                .start = now.addSecs(3 * 3600),
                .end = now.addSecs(4 * 3600),
                .color = 0xffff9f0au},
            {.id = u"3"_s,
                .calendarId = u"home"_s,
                .title = u"Conference"_s,
                .start = today.startOfDay(),
                .end = today.addDays(2).startOfDay(),
                .isAllDay = true,
                .color = 0xffff9f0au},
        };
        // Six interviews of 45 minutes, an hour apart: the first runs from 9:00 to 9:45, the last
        // from 14:00 to 14:45.
        for (int i = 0; i < 6; ++i) {
            events.append({.id = u"busy%1"_s.arg(i),
                .calendarId = u"work"_s,
                .title = u"Interview %1"_s.arg(i + 1),
                .start = at(2, 9 + i, 0),
                .end = at(2, 9 + i, 45),
                .color = 0xff5e8bffu});
        }
        // Set before the model starts, so that its first fetch already finds them.
        store.setEvents(events);
        calendar.start();
        // Week and month need more days than the one view, so their ranges are asked for
        // explicitly; for "today" the range that start() sets is kept.
        if (QByteArrayView(mode) == "week")
            calendar.showDays(CalendarGrid::week(now, calendar.gridCalendar()));
        if (QByteArrayView(mode) == "month")
            calendar.showDays(CalendarGrid::month(now, calendar.gridCalendar()));
        // The picture would show missing events if a fetch were still under way. A time-out is
        // only printed: the picture is taken all the same and does not count as failed.
        if (!waitUntil([&] { return calendar.fetchesInFlightForTesting() == 0; }))
            QTextStream(stderr) << "gallery: the calendar did not answer\n";
        gallery.viewWith(u"calendar-section-"_s + QString::fromLatin1(mode), document,
            {{u"calendar"_s, QVariant::fromValue(&calendar)},
                {u"settings"_s, QVariant::fromValue(&settings)}});
    }
}

// The history window's view, empty and with held, shown and long entries.
void drawHistory(Gallery &gallery)
{
    for (const bool empty : {true, false}) {
        NotchViewRig rig;
        QDir().mkpath(Paths::applicationSupport());
        {
            // Uses the rig's clock and keychain, so it is declared after the rig and goes before
            // it.
            HistoryStore history(rig.scheduler, rig.keychain);
            if (!empty) {
                history.record(ActivityItem {.title = u"Ann"_s,
                                   .message = u"On my way, ten minutes"_s,
                                   .symbol = u"message.fill"_s,
                                   .duration = 5},
                    false);
                // The clock is moved between entries to give them different ages: when the view
                // loads, the first is 3720 seconds old, the second 120 and the third new.
                rig.scheduler.advance(3600);
                history.record(ActivityItem {.title = u"Build finished"_s, .symbol = u"hammer.fill"_s}, true);
                rig.scheduler.advance(120);
                history.record(
                    ActivityItem {.title = u"A title far too long for one line of the history window"_s,
                        .message = u"A message long enough to need more than two lines in a window this "
                                   u"narrow, so that the row cuts it after the second line."_s,
                        .symbol = u"envelope.fill"_s},
                    false);
            }
            // `now` comes from the manual clock too; with the real time the ages would change from
            // run to run.
            QQuickItem *view = rig.load(
                "import QtQuick\nimport Brevane\nHistoryView { width: 380; height: 460 }\n",
                {{u"history"_s, QVariant::fromValue<QObject *>(&history)}, {u"now"_s, rig.scheduler.now()}});
            if (!view)
                QTextStream(stderr) << rig.errors << '\n';
            gallery.save(view, empty ? u"history-empty"_s : u"history-entries"_s);
        }
    }
}

// The Preferences window on each pane, over fresh settings with a few Focus
// names, a mirror list and a notched display.
void drawPreferences(Gallery &gallery)
{
    // Everything is built again for each pane, so that an edit made for one picture cannot show in
    // the next.
    for (PrefPane pane : kAllPrefPanes) {
        // The list panes' stores, in a home of their own over a fake keyring, with a row or two each.
        const TempHome home;
        auto secrets = std::make_shared<FakeSecretStore>();
        // Put into the fake keyring before the stores are made, so it is there for whoever asks
        // first.
        secrets->setItem(u"local-api-token"_s, u"Lk1m_2xO-pH2cB5kE6mZ1hG1dJ4dW6kC9hF8kT3tG0l"_s);
        Keychain keychain(secrets);
        NotificationCenter storeNotifications;
        ManualScheduler storeClock;
        // The empty weak pointer means there is no alert service to reach, here and for the two
        // stores below.
        VIPStore vips(storeNotifications, std::weak_ptr<UserAlerts> {});
        vips.setContacts({{.name = u"Mia Stone"_s, .phone = u"+1 555 0100"_s},
            {.name = u"Me"_s, .phone = u"me@example.org"_s}});
        AIStore ai(storeNotifications, keychain, std::weak_ptr<UserAlerts> {});
        ai.setBaseURL(u"http://localhost:11434/v1"_s);
        ai.setModel(u"llama3.2"_s);
        EmailStore email(storeNotifications, keychain, std::weak_ptr<UserAlerts> {});
        // `mailbox` is a copy: the address reaches the store only through setAccount().
        EmailAccount mailbox = email.addAccount();
        mailbox.address = u"mia@gmail.com"_s;
        email.setAccount(mailbox);
        email.setVIPRows({{QUuid::createUuid(), u"boss@example.com"_s}});
        HistoryStore history(storeClock, keychain);
        PrefsRig rig;
        // The inputs are plain pointers and own nothing. They are filled in here and below, before
        // make() builds the window's model from them.
        rig.inputs.vips = &vips;
        rig.inputs.aiStore = &ai;
        rig.inputs.emailStore = &email;
        rig.inputs.history = &history;
        rig.inputs.keychain = &keychain;
        FakeContactsStore contacts;
        contacts.setContacts(ContactsPickerRig::people());
        rig.inputs.contacts = &contacts;
        SerialQueue contactsQueue(u"com.brevane.contacts"_s);
        rig.inputs.contactsQueue = &contactsQueue;
        FakeScreens screens;
        // A notched laptop screen with an external one to its right, whose x of 1512 is the first
        // one's width. The safe area of 32 at the top is what marks the notch.
        Screen notched = FakeScreens::make(u"eDP-1"_s, QRectF(0, 0, 1512, 982), 982);
        notched.geometry.safeAreaTop = 32;
        screens.setScreens({notched, FakeScreens::make(u"HDMI-A-1"_s, QRectF(1512, 0, 1920, 1080), 982)});
        DisplayPrefs displayPrefs(rig.defaults);
        rig.inputs.screens = &screens;
        rig.inputs.displayPrefs = &displayPrefs;
        rig.settings.setKnownFocusLabels({u"Work"_s, u"Studio"_s});
        rig.settings.setMirrorVIPNames({u"Ann Lee"_s});
        rig.settings.setMirrorStatus(u"Off."_s);
        // The pane is chosen before the view loads, so the window opens on it instead of switching
        // to it.
        rig.make().select(rawValue(pane));
        QQuickItem *view = rig.load("import Brevane\nPreferencesView { width: 720; height: 560 }\n");
        if (!view)
            QTextStream(stderr) << rig.qml.errors() << '\n';
        drainMainQueue(); // the keyring's answers (the token)
        // The pane's raw value ends the file name, so a new pane gets its own picture without a
        // change here.
        gallery.save(view, u"prefs-"_s + rawValue(pane));
        // `view` is checked because a failed load was already reported above, and the extra
        // pictures would only repeat it.
        if (pane == PrefPane::general && view) {
            // The whole page, its startup note and tray card included, as the form scrolls through it.
            QQuickItem *whole = rig.load("import Brevane\nGeneralPane { width: 510; height: 1500 }\n");
            gallery.save(whole, u"prefs-general-whole"_s);
        }
        if (pane == PrefPane::textVIPs && view) {
            // The same view stays loaded while the list changes under it; the pause in save() lets
            // the rows catch up. First the empty list, then one whose second contact is blank.
            vips.setContacts({});
            gallery.save(view, u"prefs-textVIPs-empty"_s);
            vips.setContacts({{.name = u"Mia Stone"_s, .phone = u"+1 555 0100"_s}, {}});
            gallery.save(view, u"prefs-textVIPs-blank-row"_s);
            // With the contacts sheet open over the window, after a pick.
            VIPListModel &list = *rig.prefs->textVIPs();
            list.showContactsPicker();
            // The address book is read in the background, and a pick needs the list to be there.
            // As with the calendar, a time-out is printed but does not fail the run.
            if (!waitUntil(
                    [&] { return list.contactsPicker()->state() == ContactsPickerModel::State::ready; }))
                QTextStream(stderr) << "gallery: the contacts sheet did not load\n";
            list.contactsPicker()->pick(0, 0);
            // The sheet lives in the window's overlay, beside the view: the whole window is drawn.
            QQuickItem *window = view->window()->contentItem();
            // Given the view's size, so that the picture covers the same area as the others of
            // this window.
            window->setSize(view->size());
            gallery.save(window, u"prefs-textVIPs-contacts-sheet"_s);
            // Closed while the models behind it still exist, which end with this turn of the loop.
            list.closeContactsPicker();
        }
    }
}

// The setup guide on each of its pages, without the Messages database and
// with it (where the page reads it), the summary also with VIPs.
void drawOnboarding(Gallery &gallery)
{
    // `access` says whether the rig grants access to the database before the guide is made, and
    // `name` ends the file name.
    struct Shot
    {
        OnboardingModel::Page page;
        bool access;
        const char *name;
    };
    // The test page comes three times: without access, with it, and without it but switched to its
    // fallback below.
    const Shot shots[] = {
        {OnboardingModel::Page::welcome, false, "welcome"},
        {OnboardingModel::Page::fullDisk, false, "fulldisk-missing"},
        {OnboardingModel::Page::fullDisk, true, "fulldisk-granted"},
        {OnboardingModel::Page::vips, false, "vips"},
        {OnboardingModel::Page::test, false, "test-no-access"},
        {OnboardingModel::Page::test, true, "test-waiting"},
        {OnboardingModel::Page::test, false, "test-fallback-no-phone"},
        {OnboardingModel::Page::focus, false, "focus"},
        {OnboardingModel::Page::allSet, false, "allset-idle"},
        {OnboardingModel::Page::allSet, true, "allset-watching"},
    };
    for (const Shot &shot : shots) {
        OnboardingRig rig;
        // Before make(), so that the guide finds the access when it is built and does not have to
        // notice it later.
        if (shot.access)
            rig.grantAccess();
        OnboardingModel &guide = rig.make();
        guide.goTo(int(shot.page));
        QQuickItem *view = rig.qml.load("import Brevane\nOnboardingView { width: 900; height: 620 }\n",
            {{u"guide"_s, QVariant::fromValue<QObject *>(&guide)}});
        if (!view)
            QTextStream(stderr) << rig.qml.errors() << '\n';
        // This shot has the same page and access as "test-no-access", so only its name tells them
        // apart. The page's model may be missing, hence the second check.
        if (QByteArrayView(shot.name) == "test-fallback-no-phone" && guide.testPage())
            guide.testPage()->useFallback();
        // The page fades in as it comes: drawn once it has, however slow the machine.
        if (QQuickItem *page = view ? view->findChild<QQuickItem *>(u"onboardingPage"_s) : nullptr) {
            // The item is looked up on each try, as it is null until the page has loaded. An
            // opacity of exactly 1.0 is the end of the fade; a picture taken earlier would be half
            // transparent.
            if (!waitUntil(
                    [page] {
                        auto *item = page->property("item").value<QQuickItem *>();
                        return item && item->opacity() == 1.0;
                    },
                    30000))
                QTextStream(stderr) << "gallery: the " << shot.name << " page did not fade in\n";
        }
        // Reached with a null view as well, which records the failed load.
        gallery.save(view, u"onboarding-"_s + QString::fromLatin1(shot.name));
    }
}

// The reminders section in its main states: rows due today (one overdue, one
// timed, one more than fit), every open task, nothing due, a refused tick and
// access off.
void drawRemindersSection(Gallery &gallery)
{
    const QByteArray document = R"(import QtQuick
import Brevane
Rectangle {
    required property RemindersModel model
    required property SettingsModel settings
    width: 332
    height: section.implicitHeight + 32
    color: "#1c1c1e"
    RemindersSection { id: section; x: 16; y: 16; model: parent.model; settings: parent.settings }
})";
    // `showAll` picks between what is due and every task, `empty` leaves the task list without
    // tasks, and `refused` has the store turn down a tick after loading.
    const struct
    {
        const char *name;
        bool showAll;
        bool empty;
        CalendarAccess access;
        bool refused;
    } states[] = {
        {"today", false, false, CalendarAccess::fullAccess, false},
        {"all", true, false, CalendarAccess::fullAccess, false},
        {"nothing-due", false, true, CalendarAccess::fullAccess, false},
        {"refused", false, false, CalendarAccess::fullAccess, true},
        {"access-off", false, false, CalendarAccess::denied, false},
    };
    for (const auto &state : states) {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(u"defaults.json"_s));
        NotificationCenter notifications;
        SettingsModel settings(defaults, notifications);
        // Told to the settings here and to the model further down: the model is not given the
        // settings, so it would not learn of it by itself.
        settings.setRemindersShowAll(state.showAll);
        ManualScheduler scheduler;
        FakeCalendarStore store;
        // Set before the model exists, so that it never sees another kind of access.
        store.setAccess(state.access);
        // A task list, empty in "nothing-due": a store without any shows where tasks come from instead.
        store.setCalendars({{u"tasks"_s, u"Tasks"_s, {}, {}}});
        RemindersModel reminders(store, scheduler, nullptr);
        // The due dates are built in the model's own zone, so that "today" ends at the same moment
        // for both.
        const QTimeZone zone = reminders.gridCalendar().zone;
        const QDate today = scheduler.now().toTimeZone(zone).date();
        if (!state.empty) {
            // Tasks 1 to 5 are overdue or due today. Task 6 is due tomorrow, 7 in three days and 8
            // has no date, so these three belong to the picture of all tasks. Tasks without
            // `hasTime` carry the start of their day.
            store.setReminders({
                {.id = u"1"_s,
                    .title = u"Renew passport"_s,
                    .due = today.addDays(-2).startOfDay(zone),
                    .color = 0xffff9f0au},
                {.id = u"2"_s,
                    .title = u"Call the dentist"_s,
                    .due = QDateTime(today, QTime(8, 30), zone),
                    .hasTime = true,
                    .color = 0xff0a84ffu},
                {.id = u"3"_s, .title = u"Buy milk"_s, .due = today.startOfDay(zone)},
                {.id = u"4"_s,
                    .title = u"Send the slides"_s,
                    .due = QDateTime(today, QTime(16, 0), zone),
                    .hasTime = true,
                    .color = 0xff0a84ffu},
                {.id = u"5"_s,
                    .title = u"Water the plants"_s,
                    .due = QDateTime(today, QTime(18, 0), zone),
                    .hasTime = true,
                    .color = 0xff30d158u},
                {.id = u"6"_s, .title = u"Book train tickets"_s, .due = today.addDays(1).startOfDay(zone)},
                {.id = u"7"_s,
                    .title = u"Plan the trip"_s,
                    .due = today.addDays(3).startOfDay(zone),
                    .color = 0xff30d158u},
                {.id = u"8"_s, .title = u"Read the contract"_s},
            });
        }
        reminders.setShowAll(state.showAll);
        // Last, once the store and the filter are in place, so that what it fetches is already
        // right.
        reminders.setEnabled(true);
        if (!waitUntil([&] { return reminders.fetchesInFlightForTesting() == 0; }))
            QTextStream(stderr) << "gallery: the reminders did not answer\n";
        // Runs what the store's answer left on the main queue, so that the rows are in the model
        // before a tick is tried.
        drainMainQueue();
        if (state.refused) {
            // The refusal is switched on only now, with the rows loaded, because the tick needs a
            // task to act on. Its result is ignored: what the section shows afterwards is the
            // point.
            store.setCompletion(ReminderCompletion::refused);
            (void)reminders.complete(u"3"_s);
        }
        gallery.viewWith(u"reminders-section-"_s + QString::fromLatin1(state.name), document,
            {{u"model"_s, QVariant::fromValue(&reminders)}, {u"settings"_s, QVariant::fromValue(&settings)}});
    }
}

// The timer section in its main states, on the manual clock.
void drawTimerSection(Gallery &gallery)
{
    // The width is the section's 360 plus a margin of 16 on either side.
    const QByteArray document = R"(import QtQuick
import Brevane
Rectangle {
    required property FocusTimerModel timer
    width: 392
    height: section.implicitHeight + 32
    color: "#1c1c1e"
    TimerSection { id: section; x: 16; y: 16; width: 360; timer: parent.timer }
})";
    // Each state is reached through the calls a user's clicks would lead to, rather than by
    // setting the model's fields, so the pictures show states that can really come up.
    const struct
    {
        const char *name;
        std::function<void(FocusTimerModel &, ManualScheduler &)> reach;
    } states[] = {
        {"idle-pomodoro", [](FocusTimerModel &, ManualScheduler &) {}},
        {"idle-stopwatch",
            [](FocusTimerModel &timer, ManualScheduler &) {
                timer.setMode(FocusTimerModel::Mode::stopwatch);
            }},
        {"block-running",
            [](FocusTimerModel &timer, ManualScheduler &scheduler) {
                timer.startPomodoro();
                // Just past a minute, so that the minutes and the seconds have both moved.
                scheduler.advance(61);
            }},
        {"block-paused",
            [](FocusTimerModel &timer, ManualScheduler &scheduler) {
                timer.startPomodoro();
                // Ten minutes in, so that the paused block shows clear progress.
                scheduler.advance(600);
                timer.pause();
            }},
        {"short-break",
            [](FocusTimerModel &timer, ManualScheduler &scheduler) {
                timer.startPomodoro();
                for (int skip = 0; skip < 4; ++skip)
                    timer.skip();
                scheduler.advance(30);
            }},
        {"waiting",
            [](FocusTimerModel &timer, ManualScheduler &) {
                timer.startPomodoro();
                timer.skip();
                timer.skip();
            }},
        {"stopwatch-laps",
            [](FocusTimerModel &timer, ManualScheduler &scheduler) {
                timer.startStopwatch();
                // Each lap is longer than the last, from 7.31 seconds to 36.55, so the rows can be
                // told apart; together they make 109.65 seconds.
                for (int lap = 1; lap <= 5; ++lap) {
                    scheduler.advance(lap * 7.31);
                    timer.lap();
                }
                // Paused, so that the total stands still at the end of the last lap.
                timer.pause();
            }},
    };
    for (const auto &state : states) {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(u"defaults.json"_s));
        NotificationCenter notifications;
        SettingsModel settings(defaults, notifications);
        // Time moves only when a state advances it, so a running timer shows the same reading
        // however long the drawing takes.
        ManualScheduler scheduler;
        FocusTimerModel timer(settings, defaults, scheduler, nullptr, nullptr);
        // Before the view loads, so that it opens in the state and does not animate into it.
        state.reach(timer, scheduler);
        gallery.viewWith(u"timer-section-"_s + QString::fromLatin1(state.name), document,
            {{u"timer"_s, QVariant::fromValue(&timer)}});
    }
}

// The contacts picker as a sheet in each state, and inside a page.
void drawContactsPicker(Gallery &gallery)
{
    constexpr char sheet[] = "import QtQuick\nimport Brevane\nContactsPickerView {}\n";
    // Holds the loading state's read until its picture is taken.
    std::binary_semaphore reading(0);
    // An empty function in `before` or `after` means there is nothing to do at that point.
    const struct
    {
        const char *name;
        QByteArray document;
        std::function<void(ContactsPickerRig &)> before; // before the view reads the address books
        std::function<void(ContactsPickerRig &)> after; // once it has
    } states[] = {
        {"contacts-picker-loading", sheet,
            [&](ContactsPickerRig &rig) { rig.store.setOnRead([&reading] { reading.acquire(); }); }, {}},
        {"contacts-picker-list", sheet, {}, {}},
        {"contacts-picker-search-picked", sheet, {},
            [](ContactsPickerRig &rig) {
                // The search comes first, so the pick goes by the rows it leaves and not by the
                // full list.
                rig.model.setSearch(u"ada"_s);
                rig.model.pick(0, 1);
            }},
        {"contacts-picker-no-matches", sheet, {},
            [](ContactsPickerRig &rig) { rig.model.setSearch(u"zed"_s); }},
        {"contacts-picker-nobody", sheet, [](ContactsPickerRig &rig) { rig.store.setContacts({}); }, {}},
        {"contacts-picker-no-access", sheet,
            [](ContactsPickerRig &rig) { rig.store.setAccess(ContactsAccess::denied); }, {}},
        {"contacts-picker-embedded",
            "import QtQuick\nimport Brevane\nContactsPickerView { embedded: true; width: 360; height: 260 "
            "}\n",
            {}, {}},
    };
    for (const auto &state : states) {
        // Declared after the semaphore and so gone before it, since the reader may still be using
        // it.
        ContactsPickerRig rig;
        if (state.before)
            state.before(rig);
        // Loading the view is what starts the read, so `before` has to have run by now.
        QQuickItem *view = rig.load(state.document);
        if (!view)
            QTextStream(stderr) << rig.qml.errors() << '\n';
        // The loading picture must not wait: its read is blocked until the release below, so the
        // state would not change and the wait would run to its limit.
        const bool held = std::string_view(state.name) == "contacts-picker-loading";
        if (!held)
            (void)waitUntil([&] { return rig.model.state() != ContactsPickerModel::State::loading; });
        if (state.after)
            state.after(rig);
        gallery.save(view, QString::fromLatin1(state.name));
        // Released while the rig still exists, so that its read is not left blocked when the rig
        // is torn down.
        if (held)
            reading.release();
    }
}

// The pictures are drawn one after another on the main thread, each over models of its own. The
// larger sections have their own functions above; the short ones are set up here.
void drawAll(Gallery &gallery)
{
    drawHistory(gallery);

    // The card in the notch, plain and in each emphasis tint.
    const struct
    {
        const char *name;
        bool emphasized;
        CardFlash tint;
    } cards[] = {{"card-plain", false, CardFlash::red}, {"card-emphasis-red", true, CardFlash::red},
        {"card-emphasis-orange", true, CardFlash::orange}, {"card-emphasis-green", true, CardFlash::green}};
    for (const auto &c : cards) {
        // The card is posted before the view loads, so it is simply there and its entrance is not
        // caught halfway.
        gallery.notch(QString::fromLatin1(c.name),
            [&](NotchViewRig &rig) { rig.activity.post(card(c.emphasized, c.tint)); });
    }
    // A script's card whose link nothing here opens, hovered so that its bottom row shows.
    gallery.notch(u"card-unopenable-link"_s, [](NotchViewRig &rig) {
        rig.activity.post(ActivityItem {.title = u"Backup finished"_s,
            .message = u"412 files, 3.1 GB"_s,
            .symbol = u"checkmark.circle.fill"_s,
            .persistent = true,
            .unopenableURL = u"shortcuts://run-shortcut?name=Backup"_s,
            .origin = CardOrigin::automation});
        rig.layout.setHovering(true);
    });
    gallery.notch(u"card-persistent-hovering"_s, [](NotchViewRig &rig) {
        // A persistent card, so that it does not run out while it is being hovered.
        rig.activity.post(card(false, CardFlash::red, true));
        rig.layout.setHovering(true);
    });

    // The resting notch in each style.
    gallery.notch(u"resting-tab-notched"_s, [](NotchViewRig &) {});
    gallery.notch(u"resting-tab-plain"_s, [](NotchViewRig &rig) { rig.layout.setNotched(false); });
    gallery.notch(u"resting-quiet-plain"_s, [](NotchViewRig &rig) {
        // Not notched stands for a screen without a cutout, where the notch has to be drawn in
        // full.
        rig.layout.setNotched(false);
        rig.layout.setStyle(SurfaceStyle::quiet);
    });
    gallery.notch(u"resting-quiet-revealing"_s, [](NotchViewRig &rig) {
        rig.layout.setNotched(false);
        rig.layout.setStyle(SurfaceStyle::quiet);
        rig.layout.setRevealing(true);
    });
    // The expanded panel: as it opens by default, with a Focus and a charging
    // battery, and so narrow that the triage tile drops to a shorter form.
    gallery.notch(u"panel"_s, [](NotchViewRig &rig) { rig.layout.setHovering(true); });
    gallery.notch(u"panel-focus-battery"_s, [](NotchViewRig &rig) {
        // The mode comes from a Focus and not from the user's own choice, so the source and the
        // label are set along with it.
        rig.settings.setModeRawValue(u"vipOnly"_s);
        rig.settings.setModeSource(TriageSource::focusFilter);
        rig.settings.setFocusLabel(u"Work"_s);
        rig.settings.setShowBattery(true);
        rig.battery.setInfo(BatteryInfo {.percent = 37, .charging = true});
        rig.layout.setPanelWidth(560);
        rig.layout.setHovering(true);
    });
    gallery.notch(u"panel-narrow-long-focus"_s, [](NotchViewRig &rig) {
        rig.settings.setModeRawValue(u"triage"_s);
        rig.settings.setModeSource(TriageSource::focusFilter);
        rig.settings.setFocusLabel(u"Deep work on the quarterly report"_s);
        rig.settings.setShowBattery(true);
        rig.battery.setInfo(BatteryInfo {.percent = 88, .charging = false});
        // Narrower than the 560 above, and with a longer Focus name, so that the row runs out of
        // room.
        rig.layout.setPanelWidth(440);
        rig.layout.setHovering(true);
    });

    // The wings with one to four activities, and music alone.
    for (int count = 1; count <= 4; ++count) {
        // The activities add up: 1 is a held VIP alone, 3 adds a meeting and a stopwatch, and 4
        // has music as well. The count is captured by value.
        gallery.notch(u"wings-%1"_s.arg(count), [count](NotchViewRig &rig) {
            rig.holdVIP(u"Maya"_s);
            if (count >= 2)
                rig.calendar.setSoonMeeting(rig.meeting(u"Standup"_s, 240));
            // Started at the manual clock's time, so it reads zero in the picture.
            if (count >= 3)
                rig.timer.setStopwatch(Stopwatch {.span = RunningSpan {.start = rig.scheduler.now()}});
            if (count >= 4)
                rig.nowPlaying.setInfo(NowPlayingInfo {.title = u"Song"_s, .playing = true});
        });
    }
    gallery.notch(u"wings-music-alone"_s, [](NotchViewRig &rig) {
        rig.nowPlaying.setInfo(NowPlayingInfo {.title = u"Song"_s, .playing = true});
    });

    // The peek strip under the notch, playing and paused.
    for (const bool playing : {true, false}) {
        gallery.notch(playing ? u"peek-playing"_s : u"peek-paused"_s, [playing](NotchViewRig &rig) {
            // The order matters: the song starts a glance of its own, which has to pass before the
            // peek is switched on.
            rig.nowPlaying.setInfo(
                NowPlayingInfo {.title = u"Midnight City"_s, .artist = u"M83"_s, .playing = playing});
            rig.settle(5); // past the music glance, so the plain notch shows
            rig.layout.setPeeking(true);
        });
    }

    // The centre card: the card view floating free.
    gallery.view(u"centre-card"_s, R"(import QtQuick
import Brevane
Item {
    width: 480; height: 200
    NotchViewActions { id: actions; inert: true }
    CardView {
        anchors.centerIn: parent
        card: NotchViewTexts.sampleCard()
        actions: actions.actions
        floating: true
        cardWidth: 440
    }
})");

    // The edge glow, held at its brightest.
    for (const auto &[name, colour] :
        {std::pair {"edge-glow-red", CardFlash::red}, {"edge-glow-green", CardFlash::green}}) {
        // Taken from the controller that colours the real glow, so that the picture follows a
        // change there.
        const QColor primary = EdgeGlowController::primaryColor(colour);
        const QColor secondary = EdgeGlowController::secondaryColor(colour);
        // The level is fixed and the pulse is off, as the picture would otherwise depend on the
        // moment it was taken. The colours go in as #AARRGGBB, which keeps their alpha.
        gallery.view(QString::fromLatin1(name),
            u"import QtQuick\nimport Brevane\nEdgeGlow { width: 600; height: 380; pulsing: false; level: "
            u"0.95; "
            "primaryColor: \"%1\"; secondaryColor: \"%2\" }\n"_s
                .arg(primary.name(QColor::HexArgb), secondary.name(QColor::HexArgb))
                .toUtf8());
    }

    // The media tile's equalizer and volume row: not playing, live levels,
    // the decorative wave (playing without a capture), and muted.
    const QByteArray mediaRow = R"(import QtQuick
import Brevane
Rectangle {
    width: 260; height: 80; color: "black"; radius: 12
    required property AudioLevelsModel levels
    required property VolumeModel volume
    property bool playing
    EqualizerView { x: 16; y: 10; audioLevels: parent.levels; playing: parent.playing }
    VolumeRow { x: 16; y: 44; width: 228; volume: parent.volume }
})";
    // `playing` and `live` are apart so that music without captured levels can be shown; a volume
    // of 0 gives the muted row.
    const struct
    {
        const char *name;
        bool playing;
        bool live;
        double volume;
    } mediaRows[] = {{"media-row-not-playing", false, false, 0.5}, {"media-row-live-levels", true, true, 0.7},
        {"media-row-decorative-wave", true, false, 0.35}, {"media-row-muted", true, true, 0.0}};
    for (const auto &row : mediaRows) {
        FakeSoundServer server;
        AudioLevelsModel levels;
        VolumeModel volume;
        volume.start(server, [] { return 100.0; });
        // Reported after start(), when the model is listening to the server.
        server.report({.hasControl = true, .level = row.volume});
        if (row.live) {
            QList<double> bands;
            // A wave that flattens towards the high bands, so that neighbouring bars differ: band
            // 0 gets 0.15 and band 3 about 0.87. The factor 1 - i / 40 makes later peaks lower.
            for (int i = 0; i < AudioLevelsModel::kBandCount; ++i)
                bands.append(0.15 + 0.8 * std::abs(std::sin(i * 0.45)) * (1.0 - i / 40.0));
            levels.setLevels(bands);
            // Switched on once the levels are in, so that the live view does not open on empty
            // bars.
            levels.setActive(true);
        }
        gallery.viewWith(QString::fromLatin1(row.name), mediaRow,
            {{u"levels"_s, QVariant::fromValue(&levels)}, {u"volume"_s, QVariant::fromValue(&volume)},
                {u"playing"_s, row.playing}});
    }

    // The now-playing section: bare (no artwork, badge, lyrics or length) and
    // full (artwork with the player's badge, three lyric lines, progress).
    const QByteArray section = R"(import QtQuick
import Brevane
Rectangle {
    width: 400; height: 220; color: "black"; radius: 12
    required property NowPlayingModel nowPlaying
    required property LyricsModel lyrics
    required property AudioLevelsModel levels
    NowPlayingSection { x: 20; y: 20; width: 360; nowPlaying: parent.nowPlaying; lyrics: parent.lyrics
                        audioLevels: parent.levels }
})";
    for (const bool full : {false, true}) {
        NowPlayingModel nowPlaying;
        LyricsModel lyrics;
        AudioLevelsModel levels;
        // A missing artist or length is given as nullopt, not as an empty text or 0, since the
        // section leaves out what is not known.
        nowPlaying.setInfo(NowPlayingInfo {.title = u"Midnight City"_s,
            .artist = full ? std::optional(u"M83"_s) : std::nullopt,
            .playing = true,
            .duration = full ? std::optional(243.0) : std::nullopt});
        if (full) {
            // Stands in for a cover: the hue runs from 0.6 to nearly 0.9 across and the brightness
            // from 0.4 to nearly 0.9 downwards, so a stretched or flipped picture would show.
            QImage artwork(112, 112, QImage::Format_RGB32);
            for (int y = 0; y < artwork.height(); ++y)
                for (int x = 0; x < artwork.width(); ++x)
                    artwork.setPixelColor(
                        x, y, QColor::fromHsvF(0.6 + 0.3 * x / 112.0, 0.7, 0.4 + 0.5 * y / 112.0));
            nowPlaying.setArtwork(artwork);
            QImage icon(26, 26, QImage::Format_RGB32);
            icon.fill(QColor(0xe0, 0x5a, 0x2b));
            nowPlaying.setAppIcon(icon);
            // At 101 seconds the line that starts at 100 is the current one, with one line before
            // it and one after. Out of 243 seconds the progress bar stands a little past two
            // fifths.
            nowPlaying.setDisplayElapsed(101);
            lyrics.setLines({{90, u"Waiting in a car"_s}, {100, u"Waiting for a ride in the dark"_s},
                {110, u"The night city grows"_s}});
        }
        gallery.viewWith(full ? u"now-playing-full"_s : u"now-playing-bare"_s, section,
            {{u"nowPlaying"_s, QVariant::fromValue(&nowPlaying)}, {u"lyrics"_s, QVariant::fromValue(&lyrics)},
                {u"levels"_s, QVariant::fromValue(&levels)}});
    }

    // The battery window's panel, with a reading of every kind.
    {
        FakePowerSources sources;
        sources.info = BatteryInfo {74, false, 134, false};
        // The readings agree with each other: 4350 of 5000 mAh is 87 % health, 3220 of 4350 is the
        // 74 % charge above, and 12.42 V at 1.21 A is about 15 W. The negative current goes with a
        // battery that is not charging.
        BatteryDetail detail;
        detail.healthPercent = 87;
        detail.cycleCount = 412;
        detail.temperatureC = 36.4;
        detail.volts = 12.42;
        detail.milliamps = -1210;
        detail.watts = 15.0;
        detail.designmAh = 5000;
        detail.fullChargemAh = 4350;
        detail.remainingmAh = 3220;
        detail.fullyCharged = false;
        sources.detail = detail;
        sources.accessories = {{u"AA:BB"_s, u"Headphones"_s, 60}};
        BatteryModel battery;
        // The sources are filled in before this, so that the first reading is already complete.
        battery.start(sources);
        ManualScheduler scheduler;
        // Given a path that is not meant to exist and a fixed function, so that the panel does not
        // show the machine the gallery runs on.
        EnergyModel energy(scheduler, std::make_unique<SerialQueue>(u"gallery-energy"_s), u"/nonexistent"_s,
            [] { return 0.0; });
        gallery.viewWith(u"battery-panel"_s,
            "import QtQuick\nimport Brevane\nRectangle { id: r; width: 400; height: 620; color: "
            "BrevanePalette.windowBackground; required property BatteryModel battery; required property "
            "EnergyModel energy; BatteryPanelView { anchors.fill: parent; battery: r.battery; energy: "
            "r.energy } "
            "}\n",
            {{u"battery"_s, QVariant::fromValue(&battery)}, {u"energy"_s, QVariant::fromValue(&energy)}});
    }

    // The shelf section: the empty zone, a drop hovering, and copies and files past the strip's width.
    {
        // Hides the now-playing document of the same name for the length of this block.
        const QByteArray section = "import QtQuick\nimport Brevane\nShelfSection { width: 440 }\n";
        // One empty model serves both pictures, as a hovering drop is a property of the view and
        // leaves the model unchanged.
        ShelfModel empty;
        gallery.viewWith(u"shelf-empty"_s, section, {{u"shelf"_s, QVariant::fromValue(&empty)}});
        gallery.viewWith(u"shelf-drop-targeted"_s, section,
            {{u"shelf"_s, QVariant::fromValue(&empty)}, {u"dropTargeted"_s, true}});
        ShelfModel full;
        // Two pending copies and five files make seven entries, more than fit in a width of 440.
        full.setPending({{QUuid::createUuid(), u"holiday.mov"_s, u"/tmp/holiday.mov"_s},
            {QUuid::createUuid(), u"backup.tar"_s, u"/tmp/backup.tar"_s}});
        QList<ShelfItem> items;
        for (const QString &name :
            {u"report.pdf"_s, u"report 2.pdf"_s, u"notes"_s, u"notes 2"_s, u"photo.jpg"_s})
            items.append({QUrl::fromLocalFile(u"/shelf/"_s + name)});
        full.setItems(items);
        gallery.viewWith(u"shelf-pending-overflow"_s, section, {{u"shelf"_s, QVariant::fromValue(&full)}});
    }

    // The notch preview's three scenes.
    gallery.view(
        u"preview-idle"_s, "import QtQuick\nimport Brevane\nNotchPreview { width: 500; mode: \"triage\" }\n");
    gallery.view(u"preview-card"_s,
        "import QtQuick\nimport Brevane\nNotchPreview { width: 500; mode: \"triage\"; card: "
        "NotchViewTexts.sampleCard(); queuedCount: 2 }\n");
    gallery.view(u"preview-silent"_s,
        "import QtQuick\nimport Brevane\nNotchPreview { width: 500; mode: \"silent\"; card: "
        "NotchViewTexts.sampleCard(); heldCount: 3 }\n");

    drawCalendarSection(gallery);
    drawTimerSection(gallery);
    drawContactsPicker(gallery);
    drawPreferences(gallery);
    drawOnboarding(gallery);
    drawRemindersSection(gallery);
}

} // namespace
} // namespace brevane

int main(int argc, char **argv)
{
    // Set before the application object is made, because Qt picks its platform while building it.
    // A value that is already set wins, so the gallery can be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The software renderer needs no graphics hardware. Like the platform it is only a default,
    // and it has to be set before the first window is made.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The first argument is the folder. A relative one, the default included, is taken from the
    // directory the program is run in.
    brevane::Gallery gallery(arguments.size() > 1 ? arguments.at(1) : QStringLiteral("build/gallery"));
    brevane::drawAll(gallery);
    // 1 when a picture could not be loaded, grabbed or written. A wait that ran out is printed but
    // leaves this at 0.
    return gallery.failed() ? 1 : 0;
}
