/*
 * Builds the card model, settings, history and rate limiters, then connects them in named launch
 * steps. The model's recorded event leads to the history and its presented event to sound and
 * speech, and both paths consult the settings at that moment. Until the steps have run, cards
 * reach neither the history nor the sound and speech code through these hooks. Termination flushes
 * the history.
 */
#include "app/cards/cards_feature.h"

#include "app/base/app_context.h"
#include "app/cards/activity_model.h"
#include "app/cards/history_store.h"
#include "app/cards/settings_model.h"
#include "core/cards/card_announcement.h"
#include "core/cards/card_effects.h"
#include "core/cards/test_card.h"
#include "platform/accessibility/announcer.h"
#include "platform/desktop/url_opener.h"
#include "platform/dispatch/scheduler.h"
#include "platform/sound/system_sounds.h"

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

RateLimiter::Clock clockOf(Scheduler &scheduler)
{
    // Milliseconds become fractional seconds, so 1500 ms reads as 1.5. The lambda holds the
    // scheduler by reference, so the scheduler must outlive the limiter using this clock.
    return [&scheduler] { return double(scheduler.now().toMSecsSinceEpoch()) / 1000.0; };
}

// Taken afresh for each presented card, so a changed sound setting applies from the next card on.
CardEffects::SoundSettings soundSettings(const SettingsModel &settings)
{
    return {
        .cardSounds = settings.cardSounds(),
        .vip = settings.soundVIP(),
        .urgent = settings.soundUrgent(),
        .otp = settings.soundOTP(),
        .meeting = settings.soundMeeting(),
        .agent = settings.soundAgent(),
        .timer = settings.soundTimer(),
    };
}

} // namespace

CardsFeature::CardsFeature(AppContext &context)
    : m_context(context)
    , m_model(std::make_unique<ActivityModel>(context.scheduler))
    , m_settings(std::make_unique<SettingsModel>(context.defaults, context.notifications))
    , m_history(std::make_unique<HistoryStore>(context.scheduler, *context.keychain))
    , m_otpLimiter(6, 60.0, clockOf(context.scheduler))
    // Anyone in a chat app can send "urgent": a stranger's flood must not bury the screen in sticky
    // cards, so urgent cards pass at the codes' rate.
    , m_urgentLimiter(6, 60.0, clockOf(context.scheduler))
{
    // A link nothing here opens gets no button that would go nowhere.
    if (UrlOpener *opener = context.urlOpener.get())
        m_model->canOpenURL = [opener](const QUrl &url) { return opener->canOpen(url); };
}

// Defaulted here because unique_ptr needs the complete types that the header only
// forward-declares.
CardsFeature::~CardsFeature() = default;

QList<LaunchStep> CardsFeature::launchSteps()
{
    // The inner lambda asks the settings at each call, so a new mode needs no further wiring.
    return {
        {u"triageModeSource"_s, [this] { m_model->triageMode = [this] { return m_settings->mode(); }; }},
        {u"recordHook"_s,
            [this] {
                m_observers.push_back(m_model->recorded.add(
                    [this](const ActivityItem &card, bool held) { record(card, held); }));
            }},
        {u"keepHistorySubscription"_s,
            [this] {
                // Reads the setting when it runs, not when it was queued: switched off and on
                // again before the event loop gets here, the history stays.
                const auto keepHistoryChanged = [this] {
                    if (!m_settings->keepHistory())
                        m_history->clear();
                };
                m_connections.push_back(QObject::connect(m_settings.get(), &SettingsModel::keepHistoryChanged,
                    m_history.get(), keepHistoryChanged, Qt::QueuedConnection));
                // Runs the check once at launch too, since a setting that was already off emits no
                // change, and a history file left on disk would stay.
                QMetaObject::invokeMethod(m_history.get(), keepHistoryChanged, Qt::QueuedConnection);
            }},
        {u"presentHook"_s,
            [this] {
                m_observers.push_back(
                    m_model->presented.add([this](const ActivityItem &card) { cardPresented(card); }));
            }},
        {u"registerObservers"_s,
            [this] {
                m_testCardRequests = m_context.notifications.observe(QStringLiteral("BrevanePostTestCard"),
                    m_model.get(), [this](const QVariantMap &userInfo) {
                        // A fresh id per request keeps repeated test cards distinct.
                        m_model->post(testCard(userInfo, QUuid::createUuid()));
                    });
            }},
    };
}

QList<LaunchStep> CardsFeature::terminationSteps()
{
    // Writes out a save that is still waiting for its delay; with none scheduled, flush() returns
    // at once.
    return {{u"flushHistory"_s, [this] { m_history->flush(); }}};
}

void CardsFeature::record(const ActivityItem &card, bool held)
{
    if (m_settings->keepHistory())
        m_history->record(card, held);
}

void CardsFeature::cardPresented(const ActivityItem &card)
{
    // Sound and speech are independent: a missing sound service or a card without a sound name
    // still reaches the announcement below.
    if (m_context.sounds) {
        if (const std::optional<QString> name =
                CardEffects::soundName(card.sound, soundSettings(*m_settings)))
            (void)m_context.sounds->play(*name);
    }
    if (m_context.announcer && m_context.announcer->isScreenReaderRunning()) {
        const CardAnnouncement::Kind kind = CardAnnouncement::kind(card);
        m_context.announcer->announce(CardAnnouncement::text(kind, card.title, card.message), 90);
    }
}

} // namespace brevane
