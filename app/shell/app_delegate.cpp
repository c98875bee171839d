/*
 * Builds the application's features, connects them to one another and drives launch and
 * termination. The constructor makes the features in order of dependency, hands Preferences and
 * the onboarding guide pointers and callbacks into them, and then collects the steps the features
 * offer. Those steps wait for applicationDidFinishLaunching() and applicationWillTerminate(). The
 * two order lists here fix the sequence, so a feature names its steps but does not place them.
 * Later features hold references to earlier ones, which is why they are torn down last made first.
 */
#include "app/shell/app_delegate.h"

#include "app/api/agent_hook_self_test.h"
#include "app/api/api_feature.h"
#include "app/api/post_server.h"
#include "app/base/app_context.h"
#include "app/base/build_version.h"
#include "app/calendar/calendar_feature.h"
#include "app/cards/cards_feature.h"
#include "app/mail/google_tokens.h"
#include "app/mail/mail_feature.h"
#include "app/media/media_feature.h"
#include "app/messages/messages_feature.h"
#include "app/messages/phone_text_watcher.h"
#include "app/messages/text_cards.h"
#include "app/prefs/prefs_feature.h"
#include "app/shell/launch_agent.h"
#include "app/shell/shell_feature.h"
#include "app/shell/updater_controller.h"
#include "app/surface/surface_feature.h"
#include "platform/login/login_services.h"
#include "platform/paths/paths.h"

#include <QPointer>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// What the Preferences window edits, from the features that own it.
PreferencesModel::Inputs preferencesInputs(AppContext &context, CardsFeature &cards, ApiFeature &api,
    MessagesFeature &messages, MailFeature &mail, CalendarFeature &calendar, SurfaceFeature &surface,
    ShellFeature &shell)
{
    // All that follows is borrowed: raw pointers and callbacks that capture references into the
    // features. The features and the context must therefore outlive whatever keeps these inputs.
    PreferencesModel::Inputs inputs;
    inputs.settings = &cards.settings();
    inputs.defaults = &context.defaults;
    inputs.displayPrefs = &surface.displayPrefs();
    inputs.calendar = &calendar.calendar();
    inputs.updater = &shell.updaterController().updater();
    inputs.checkForUpdates = [&shell] { shell.updaterController().checkForUpdates(); };
    inputs.loginServices = context.loginServices.get();
    // Without a launch agent the callback stays empty, so its user has to test it before calling.
    if (LaunchAgent *agent = shell.launchAgent())
        inputs.setLaunchAtLogin = [agent](bool enabled) { agent->setEnabled(enabled); };
    inputs.screens = context.screens.get();
    inputs.announcer = context.announcer.get();
    inputs.notifications = &context.notifications;
    inputs.scheduler = &context.scheduler;
    inputs.clipboard = context.clipboard.get();
    inputs.urlOpener = context.urlOpener.get();
    inputs.readFocusFilter = [&shell] { return shell.appliedFocusFilter(); };
    inputs.vips = &messages.vipStore();
    inputs.contacts = context.contactsStore.get();
    inputs.contactsQueue = context.contactsQueue.get();
    inputs.permissions = &shell.permissions();
    inputs.aiStore = &messages.aiStore();
    inputs.history = &cards.history();
    inputs.keychain = context.keychain.get();
    inputs.testAgentHook = [&api](AgentSource source, std::function<void(const AgentTestOutcome &)> done) {
        api.agentHookTest().run(source, std::move(done));
    };
    inputs.apiTokenMade = [&api](const QString &token) {
        // Asked at the time of the call rather than when the inputs are made. With no server at
        // that moment the token is not handed on from here.
        if (api.hasServer())
            api.server().useToken(token);
    };
    inputs.emailStore = &mail.emailStore();
    inputs.google.signIn = [&mail](std::function<void(std::optional<QString>)> done) {
        mail.startGoogleSignIn(std::move(done));
    };
    inputs.google.signOut = [&tokens = mail.googleTokens()] { tokens.signOut(); };
    inputs.websiteUrl = BuildVersion::websiteUrl();
    inputs.crashReportsAvailable = shell.crashReportsAvailable();
    return inputs;
}

} // namespace

// The names are keys that must match, letter for letter, those the features give in launchSteps().
// Position matters: hooks such as recordHook and presentHook stand before startEngines, so they
// are in place when the watchers start delivering. A new step needs its name here as well as in
// its feature.
QStringList AppDelegate::launchOrder()
{
    return {
        u"checkPreviousRun"_s,
        u"installPowerOffObserver"_s,
        u"observeCrashReportOptIn"_s,
        u"takeOverOtherInstances"_s,
        u"offerMove"_s,
        u"disableLegacyLaunchAgent"_s,
        u"ensurePrivateDirectory"_s,
        u"installMainMenu"_s,
        u"wasQuiet"_s,
        u"scheduleLaunchAgentCheck"_s,
        u"syncSurfaces"_s,
        u"observeScreenChanges"_s,
        u"observeDisplayPrefs"_s,
        u"shelfCopyFailedHook"_s,
        u"triageModeSource"_s,
        u"recordHook"_s,
        u"keepHistorySubscription"_s,
        u"timerPhaseEndedHook"_s,
        u"timerActionHook"_s,
        u"presentHook"_s,
        u"userDismissHook"_s,
        u"startNowPlaying"_s,
        u"startBattery"_s,
        u"observeOpenBattery"_s,
        u"batteryAlerterHook"_s,
        u"batterySubscriptions"_s,
        u"setUpCenterCard"_s,
        u"currentCardSubscription"_s,
        u"meetingStartingHook"_s,
        u"startCalendar"_s,
        u"startAudioLevels"_s,
        u"nowPlayingToAudioLevels"_s,
        u"startVolume"_s,
        u"installMouseMonitors"_s,
        u"observeWorkspace"_s,
        u"rebuildStatusItem"_s,
        u"tellWayInWithoutTray"_s,
        u"reminders"_s,
        u"settingsSubscriptions"_s,
        u"startEngines"_s,
        u"registerObservers"_s,
        u"startFocusPolling"_s,
        u"firstRunOrMissingAccess"_s,
    };
}

// The counterpart of launchOrder() for terminationSteps(). markRunEnded stands last, so the run is
// marked as ended after the four other steps have had their turn.
QStringList AppDelegate::terminationOrder()
{
    return {
        u"flushHistory"_s,
        u"stopAudio"_s,
        u"stopEmailWatchers"_s,
        u"stopMessageWatcher"_s,
        u"markRunEnded"_s,
    };
}

// Members are initialised in the order the class declares them, whatever the order written here. A
// feature must therefore be declared after those passed to it: the surface after messages, media
// and calendar, and the shell after the surface.
AppDelegate::AppDelegate(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_cards(add<CardsFeature>(context))
    , m_api(add<ApiFeature>(context, m_cards))
    , m_messages(add<MessagesFeature>(context, m_cards))
    , m_media(add<MediaFeature>(context, m_cards))
    , m_calendar(add<CalendarFeature>(context, m_cards))
    , m_surface(add<SurfaceFeature>(context, m_cards, m_messages, m_media, m_calendar))
    , m_shell(add<ShellFeature>(context, m_cards, m_messages, m_media, m_surface))
    , m_launch(launchOrder())
    , m_termination(terminationOrder())
{
    // After the messages area: at "startEngines" the mail watchers start after the Messages watcher
    // and the mirror. Codes found in mail become the same cards as codes in texts.
    MailFeature &mail = add<MailFeature>(
        context, m_cards,
        [&texts = m_messages.textCards()](
            const QString &code, const QString &from) { texts.postOTP(code, from); },
        MailFeature::Options {});
    OnboardingModel::Inputs onboarding;
    onboarding.perms = &m_shell.permissions();
    onboarding.vips = &m_messages.vipStore();
    onboarding.contacts = context.contactsStore.get();
    onboarding.contactsQueue = context.contactsQueue.get();
    onboarding.messagesDatabase = Paths::messagesDatabase();
    // With no phone watcher both followSentTexts and phonePeople stay empty, and the guide has to
    // do without them.
    if (PhoneTextWatcher *phone = m_messages.phoneTexts()) {
        onboarding.followSentTexts = [phone](std::function<void(const QString &, qint64)> sent) {
            // The integer's value is not used; its address identifies this one observer, so
            // several followers can be registered and removed independently.
            auto token = std::make_shared<int>(0);
            // The adapter drops the first argument and passes on just the body and the date of the
            // message.
            phone->addSentObserver(
                token.get(), [sent = std::move(sent)](const QString &, const PhoneMessage &message) {
                    sent(message.body, message.date);
                });
            // The returned handle owns the subscription: when its last copy goes, the deleter
            // removes the observer. The deleter also holds `token`, which keeps the integer alive
            // until then, so its address cannot be reused for another observer in the meantime.
            // The watcher is held as a bare pointer and must outlive the handle.
            return std::shared_ptr<void>(
                token.get(), [phone, token](void *owner) { phone->removeSentObserver(owner); });
        };
        // The time comes from the scheduler at each call, so the span of days is counted back from
        // the same clock the rest of the application uses.
        onboarding.phonePeople = [phone, &scheduler = context.scheduler](
                                     int days) { return phone->correspondents(days, scheduler.now()); };
    }
    // A phone connected through the phone link is how texts are read here: the guide follows it live.
    m_messages.onPhoneLinkChanged = [&perms = m_shell.permissions()](bool running, const QString &phoneName) {
        perms.setPhoneLink(running, phoneName);
    };
    // The access just granted takes effect in a new watcher.
    onboarding.onDone = [&messages = m_messages] { messages.startMessageWatcher(); };
    // Made last because its inputs reach into all the other features, mail included.
    m_prefs = &add<PrefsFeature>(context,
        preferencesInputs(context, m_cards, m_api, m_messages, mail, m_calendar, m_surface, m_shell),
        std::move(onboarding));
    // The tokens outlive Preferences (made before it), so its cards are reached through a guard.
    mail.googleTokens().onGrantRejectedChanged = [preferences = QPointer(&m_prefs->preferences())] {
        // The QPointer becomes null by itself when the Preferences object is destroyed, and a
        // later change of the grant is then ignored.
        if (preferences)
            preferences->refreshGoogleState();
    };
    // Copies launched together may each have stored a token of their own; once the others are gone
    // the keyring's is the one the hooks read.
    m_shell.otherCopiesEnded = [&api = m_api] {
        if (api.hasServer())
            api.server().takeStoredToken();
    };
    // Done once all features exist, so that mail and Preferences are included. The order of adding
    // also settles which goes first when features share a step name: at startEngines, messages
    // comes before mail.
    for (const std::unique_ptr<Feature> &feature : m_features) {
        m_launch.add(feature->launchSteps());
        m_termination.add(feature->terminationSteps());
    }
}

// Popping from the back destroys the features in reverse order of making, so a feature goes before
// those it was given references to. Leaving this to the container's own destructor would not
// guarantee that order.
AppDelegate::~AppDelegate()
{
    // The shell's panels go first: they watch the models of the features made before it.
    while (!m_features.empty())
        m_features.pop_back();
}

QStringList AppDelegate::unknownSteps() const
{
    // Launch names come first, then termination names, with nothing in the result to tell which
    // list a name came from.
    return m_launch.unknownSteps() + m_termination.unknownSteps();
}

QStringList AppDelegate::unclaimedSteps() const
{
    return m_launch.unclaimedSteps() + m_termination.unclaimedSteps();
}

void AppDelegate::applicationDidFinishLaunching()
{
    // exchange() sets the flag and returns its old value: the first call sees false and goes on, a
    // second sees true and returns. As the flag is set before the steps run, a call made from
    // within a step returns as well.
    if (std::exchange(m_launched, true))
        return;
    m_launch.run();
}

void AppDelegate::applicationOpenURLs(const QList<QUrl> &urls)
{
    // Links are handled one by one in the order they were given.
    for (const QUrl &url : urls)
        m_shell.handleDeepLink(url);
}

int AppDelegate::applicationWillTerminate()
{
    // The steps run before the exit status is read, so a status that changes during them is the
    // one returned.
    m_termination.run();
    return m_shell.exitStatus();
}

} // namespace brevane
