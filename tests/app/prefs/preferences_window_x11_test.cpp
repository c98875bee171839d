#include "app/base/app_context.h"
#include "app/base/keychain.h"
#include "app/cards/settings_model.h"
#include "app/prefs/preferences_window.h"
#include "app/prefs/prefs_feature.h"
#include "app/shell/status_menu.h"
#include "app/surface/tiles_row_model.h"
#include "core/prefs/triage_texts.h"
#include "platform/desktop/clipboard_gui.h"
#include "platform/screens/screens_qt.h"
#include "tests/app/prefs/onboarding_rig.h"
#include "tests/app/prefs/prefs_rig.h"
#include "tests/app/surface/notch_view_rig.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/fake_status_tray.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// What xdotool answers, trimmed; empty when it failed.
QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    if (!process.waitForFinished(X11Session::kWaitMs) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList visiblePreferencesWindows()
{
    const QString found = xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Brevane Preferences$"_s});
    return found.isEmpty() ? QStringList {} : found.split(u'\n');
}

// The prefs feature over the real screens, opened from the status menu and the
// triage tile, as a person meets it on an X display with a window manager.
void openAndDrive()
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(u"defaults.json"_s));
    NotificationCenter notifications;
    ManualScheduler scheduler;
    AppContext context(scheduler, defaults, notifications);
    context.screens = std::make_unique<QtScreens>();
    SettingsModel settings(defaults, notifications);
    PreferencesModel::Inputs inputs;
    inputs.settings = &settings;
    inputs.defaults = &defaults;
    inputs.notifications = &notifications;
    inputs.scheduler = &scheduler;
    inputs.screens = context.screens.get();
    inputs.clipboard = context.clipboard.get();
    PrefsFeature prefs(context, inputs, {});
    for (const LaunchStep &step : prefs.launchSteps())
        if (step.run)
            step.run();

    FakeStatusTray tray;
    StatusMenu::Actions actions;
    actions.openPreferences = [&] { notifications.post(u"BrevaneOpenPreferences"_s); };
    StatusMenu menu(tray, settings, defaults, std::move(actions), u"dev"_s);
    menu.rebuild();

    // The pointer on the screen's right half: the window centres on that screen all the same. A pane
    // requested before the window ever opened is where it opens.
    xdotool({u"mousemove"_s, u"1300"_s, u"200"_s});
    settings.setRequestedPrefsPane(u"textVIPs"_s);
    ASSERT_TRUE(tray.choose(u"Brevane Preferences…"_s));
    QQuickView *window = prefs.preferencesWindow().window();
    ASSERT_NE(window, nullptr);
    QStringList shown;
    ASSERT_TRUE(
        waitUntil([&] { return (shown = visiblePreferencesWindows()).size() == 1; }, X11Session::kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }, X11Session::kWaitMs)) << "brought forward";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(window->geometry().center().x(), area.center().x(), 2);
    EXPECT_EQ(prefs.preferences().pane(), PrefPane::textVIPs);
    EXPECT_EQ(settings.requestedPrefsPane(), std::nullopt);

    // The sidebar takes the arrow keys as the window opens.
    xdotool({u"key"_s, u"--clearmodifiers"_s, u"Down"_s, u"Down"_s});
    EXPECT_TRUE(
        waitUntil([&] { return prefs.preferences().pane() == PrefPane::widgets; }, X11Session::kWaitMs));

    // A click on a row selects it.
    QQuickItem *emailVIPs = child(window->rootObject(), "paneRow_emailVIPs");
    ASSERT_NE(emailVIPs, nullptr);
    const QPointF at = emailVIPs->mapToGlobal(QPointF(emailVIPs->width() / 2, emailVIPs->height() / 2));
    xdotool({u"mousemove"_s, QString::number(int(at.x())), QString::number(int(at.y())), u"click"_s, u"1"_s});
    EXPECT_TRUE(
        waitUntil([&] { return prefs.preferences().pane() == PrefPane::emailVIPs; }, X11Session::kWaitMs));

    // Closed from the window manager, then opened again: the same window on the same pane.
    xdotool({u"key"_s, u"--clearmodifiers"_s, u"alt+F4"_s});
    ASSERT_TRUE(waitUntil([&] { return visiblePreferencesWindows().isEmpty(); }, X11Session::kWaitMs));
    ASSERT_TRUE(tray.choose(u"Brevane Preferences…"_s));
    ASSERT_TRUE(waitUntil([&] { return visiblePreferencesWindows() == shown; }, X11Session::kWaitMs))
        << visiblePreferencesWindows().join(u' ').toStdString();
    EXPECT_EQ(prefs.preferencesWindow().window(), window);
    EXPECT_EQ(prefs.preferences().pane(), PrefPane::emailVIPs);

    // The triage tile opens it on Triage, the request consumed.
    TilesRowModel tiles;
    tiles.setSettings(&settings);
    tiles.openTriage();
    EXPECT_EQ(prefs.preferences().pane(), PrefPane::triage);
    EXPECT_EQ(settings.requestedPrefsPane(), std::nullopt);
    EXPECT_EQ(visiblePreferencesWindows(), shown) << "still the one window";
    EXPECT_TRUE(waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QQuickItem *title = child(child(window->rootObject(), "prefsDetail"), "paneTitle");
            return title && title->property("text") == u"Triage"_s;
        },
        X11Session::kWaitMs));

    // Left open on this virtual desktop and opened again from another one: it comes to that one.
    xdotool({u"set_desktop"_s, u"1"_s});
    ASSERT_TRUE(waitUntil([&] { return xdotool({u"get_desktop"_s}) == u"1"_s; }, X11Session::kWaitMs));
    ASSERT_TRUE(tray.choose(u"Brevane Preferences…"_s));
    const QString id = QString::number(window->winId());
    EXPECT_TRUE(waitUntil(
        [&] {
            return window->isExposed() && xdotool({u"get_desktop_for_window"_s, id}) == u"1"_s;
        },
        X11Session::kWaitMs))
        << xdotool({u"get_desktop_for_window"_s, id}).toStdString();
    EXPECT_EQ(xdotool({u"get_desktop"_s}), u"1"_s) << "the person stays where they are";
}

TEST(PreferencesWindowX11Test, TheStatusMenuAndTheTriageTileOpenOneWindowThatTheKeyboardAndMouseDrive)
{
    runOnAnX11Display(openAndDrive, {u"xdotool"_s});
}

// Where a person would click on `item`: its centre on the screen.
QStringList clickOn(const QQuickItem *item)
{
    const QPointF at = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
    return {u"mousemove"_s, QString::number(int(at.x())), QString::number(int(at.y())), u"click"_s, u"1"_s};
}

// A pane on the display at the width the Preferences window gives its panes.
QQuickItem *showPane(PrefsRig &rig, const char *pane)
{
    QQuickItem *view = rig.loadPane(pane, 510, 560);
    if (!view || !waitUntil([&] { return rig.qml.window()->isExposed(); }, X11Session::kWaitMs))
        return nullptr;
    // Let the window manager place the window before reading where things are.
    (void)waitUntil([] { return false; }, 300);
    return view;
}

// The work timer's stepper takes a typed number, clamped to its range, as well as its buttons.
void typeIntoAStepper()
{
    PrefsRig rig;
    QQuickItem *view = showPane(rig, "PanelPane");
    ASSERT_NE(view, nullptr) << rig.qml.errors().toStdString();
    QQuickItem *spin = child(child(view, "pomodoroWork"), "stepperSpin");
    ASSERT_NE(spin, nullptr);
    auto *field = qvariant_cast<QQuickItem *>(spin->property("contentItem"));
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(rig.settings.pomodoroWork(), 25);

    const struct
    {
        const char *typed;
        int stored;
    } cases[] = {{"45", 45}, {"500", 120}, {"0", 1}, {"90", 90}};
    for (const auto &typing : cases) {
        xdotool(clickOn(field));
        xdotool({u"key"_s, u"--clearmodifiers"_s, u"ctrl+a"_s});
        xdotool({u"type"_s, QString::fromLatin1(typing.typed)});
        xdotool({u"key"_s, u"Return"_s});
        EXPECT_TRUE(
            waitUntil([&] { return rig.settings.pomodoroWork() == typing.stored; }, X11Session::kWaitMs))
            << typing.typed << " gave " << rig.settings.pomodoroWork();
        EXPECT_EQ(field->property("text").toString(), QString::number(typing.stored)) << typing.typed;
    }
}

// Revealed, the API token still leaves its buttons and the endpoint inside the card.
void revealTheToken()
{
    TempHome home;
    auto secrets = std::make_shared<FakeSecretStore>();
    secrets->setItem(u"local-api-token"_s, u"Lk7r_2bW-qN9xP4sT1vC8mD3eF6gH0jK5nM2sR9uY4w"_s);
    Keychain keychain {secrets};
    PrefsRig rig;
    rig.inputs.keychain = &keychain;
    QQuickItem *view = showPane(rig, "AdvancedPane");
    ASSERT_NE(view, nullptr) << rig.qml.errors().toStdString();
    QQuickItem *token = child(view, "apiToken");
    ASSERT_NE(token, nullptr);
    ASSERT_TRUE(
        waitUntil([&] { return !token->property("text").toString().isEmpty(); }, X11Session::kWaitMs));
    xdotool(clickOn(child(view, "revealToken")));
    ASSERT_TRUE(waitUntil(
        [&] { return token->property("text").toString().startsWith(u"Lk7r"_s); }, X11Session::kWaitMs));
    // The layout gives the wrapped token its height at the window's next polish, not with the text.
    EXPECT_TRUE(waitUntil(
        [&] { return token->height() >= token->property("contentHeight").toReal(); }, X11Session::kWaitMs));

    QQuickItem *card = child(view, "localAPICard");
    ASSERT_NE(card, nullptr);
    const QRectF inside = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    for (const char *name : {"apiToken", "revealToken", "copyToken", "apiEndpoint"}) {
        QQuickItem *item = child(view, name);
        ASSERT_NE(item, nullptr) << name;
        const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        EXPECT_TRUE(inside.contains(at))
            << name << " at x " << at.x() << " to " << at.right() << ", the card to " << inside.right();
    }
    // Every character of the token is on screen: wrapped, not cut.
    EXPECT_GE(token->height(), token->property("contentHeight").toReal());
    EXPECT_LE(token->property("contentWidth").toReal(), token->width() + 1);
}

// The mouse wheel scrolls the Triage pane wherever the pointer is, over the notch preview too.
void wheelOverThePreview()
{
    PrefsRig rig;
    QQuickItem *view = showPane(rig, "TriagePane");
    ASSERT_NE(view, nullptr) << rig.qml.errors().toStdString();
    QQuickItem *form = child(view, "settingsForm");
    QQuickItem *preview = child(view, "explorerPreview");
    ASSERT_TRUE(form && preview);
    const QPointF centre = preview->mapToScene(QPointF(preview->width() / 2, preview->height() / 2));
    ASSERT_LT(centre.y(), form->mapToScene(QPointF(0, form->height())).y()) << "the preview is in view";
    ASSERT_EQ(form->property("contentY").toReal(), 0);
    QStringList wheel = clickOn(preview);
    wheel.last() = u"5"_s;
    wheel << u"click"_s << u"5"_s << u"click"_s << u"5"_s;
    xdotool(wheel);
    EXPECT_TRUE(waitUntil([&] { return form->property("contentY").toReal() > 0; }, X11Session::kWaitMs));
}

// The clipboard as another program on the display reads it. The event loop runs meanwhile: this
// process, the owner, answers the request.
QString clipboardSeenByAnotherClient()
{
    QProcess xclip;
    xclip.start(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s});
    if (!waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, X11Session::kWaitMs)) {
        xclip.kill();
        xclip.waitForFinished();
        return u"(no answer)"_s;
    }
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

// Another program takes the clipboard with `text`; it keeps it until something else takes it. xclip
// hands the clipboard to a child of its own that takes it some time after xclip itself ended: true
// once the clipboard reads `text`.
bool anotherClientCopies(const QByteArray &text)
{
    QProcess xclip;
    xclip.start(u"xclip"_s, {u"-i"_s, u"-selection"_s, u"clipboard"_s});
    xclip.write(text);
    xclip.closeWriteChannel();
    (void)waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, X11Session::kWaitMs);
    return waitUntil(
        [&] { return clipboardSeenByAnotherClient() == QString::fromUtf8(text); }, X11Session::kWaitMs);
}

// The setup guide's copy buttons put their command on the desktop's clipboard at every click, after
// another program copied something too, and say "Copied".
void copyTheFocusCommands()
{
    OnboardingRig rig;
    GuiClipboard clipboard;
    rig.prefs.inputs.clipboard = &clipboard;
    rig.prefs.make();
    OnboardingModel &guide = rig.make();
    guide.goTo(int(OnboardingModel::Page::focus));
    QQuickItem *page = rig.qml.load("import Brevane\nOnboardingFocusPage { width: 900; height: 560 }",
        {{u"guide"_s, QVariant::fromValue<QObject *>(&guide)}});
    ASSERT_NE(page, nullptr) << rig.qml.errors().toStdString();
    ASSERT_TRUE(waitUntil([&] { return rig.qml.window()->isExposed(); }, X11Session::kWaitMs));
    (void)waitUntil([] { return false; }, 300);
    QQuickItem *copy = child(page, "copyFocusCommand");
    QQuickItem *copyEnd = child(page, "copyEndFocusCommand");
    ASSERT_TRUE(copy && copyEnd);

    const QString command = TriageTexts::applyFilterCommand();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(anotherClientCopies("something else"));
        xdotool(clickOn(copy));
        EXPECT_TRUE(waitUntil([&] { return copy->property("text") == u"Copied"_s; }, X11Session::kWaitMs));
        EXPECT_EQ(clipboardSeenByAnotherClient(), command);
    }
    // A second click at once, and the other command.
    xdotool(clickOn(copy));
    EXPECT_EQ(clipboardSeenByAnotherClient(), command);
    xdotool(clickOn(copyEnd));
    EXPECT_TRUE(waitUntil([&] { return copyEnd->property("text") == u"Copied"_s; }, X11Session::kWaitMs));
    EXPECT_EQ(clipboardSeenByAnotherClient(), TriageTexts::clearFilterCommand());
}

TEST(OnboardingX11Test, TheCopyButtonsCopyAtEveryClickAndSaySo)
{
    runOnAnX11Display(copyTheFocusCommands, {u"xdotool"_s, u"xclip"_s});
}

TEST(PreferencesPanesX11Test, AStepperTakesATypedNumberClampedToItsRange)
{
    runOnAnX11Display(typeIntoAStepper, {u"xdotool"_s});
}

TEST(PreferencesPanesX11Test, TheRevealedTokenLeavesItsButtonsAndTheEndpointInsideTheCard)
{
    runOnAnX11Display(revealTheToken, {u"xdotool"_s});
}

TEST(PreferencesPanesX11Test, TheWheelOverTheNotchPreviewScrollsThePage)
{
    runOnAnX11Display(wheelOverThePreview, {u"xdotool"_s});
}

} // namespace
} // namespace brevane
