#include "app/prefs/prefs_feature.h"

#include "app/base/app_context.h"
#include "app/cards/settings_model.h"
#include "app/prefs/onboarding/onboarding_window.h"
#include "app/prefs/preferences_window.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/scheduler.h"

namespace brevane {

using namespace Qt::StringLiterals;

PrefsFeature::PrefsFeature(
    AppContext &context, const PreferencesModel::Inputs &inputs, OnboardingModel::Inputs onboarding)
    : m_context(context)
    , m_model(std::make_unique<PreferencesModel>(inputs))
    , m_window(std::make_unique<PreferencesWindow>(context.engine, *m_model, context.screens.get()))
{
    // Without the permissions model (tests of Preferences alone) there is no guide to show.
    if (!onboarding.perms)
        return;
    onboarding.prefs = m_model.get();
    onboarding.onDone = [this, done = std::move(onboarding.onDone)] {
        m_context.defaults.setValue(QString::fromLatin1(kHasCompletedOnboardingKey), true);
        if (done)
            done();
    };
    m_onboarding = std::make_unique<OnboardingWindow>(context.engine, std::move(onboarding));
}

// The windows go before the model their views bind to.
PrefsFeature::~PrefsFeature()
{
    m_onboarding.reset();
    m_window.reset();
}

void PrefsFeature::showOnboarding()
{
    if (m_onboarding)
        m_onboarding->show();
}

void PrefsFeature::openPreferences()
{
    m_window->open();
}

QList<LaunchStep> PrefsFeature::launchSteps()
{
    return {
        {u"registerObservers"_s,
            [this] {
                // A poster may name the pane in the user info as well ("Set up a Focus…" does):
                // it becomes the request the window honours as it opens.
                m_openPreferences = m_context.notifications.observe(
                    u"BrevaneOpenPreferences"_s, nullptr, [this](const QVariantMap &userInfo) {
                        const QVariant pane = userInfo.value(u"pane"_s);
                        if (pane.typeId() == QMetaType::QString && m_model->settings())
                            m_model->settings()->setRequestedPrefsPane(pane.toString());
                        // And a section of that pane to show ("Check for Updates…" names the updates).
                        const QVariant section = userInfo.value(u"section"_s);
                        if (section.typeId() == QMetaType::QString)
                            m_model->requestSection(section.toString());
                        openPreferences();
                    });
                m_showOnboarding = m_context.notifications.observe(
                    u"BrevaneShowOnboarding"_s, nullptr, [this](const QVariantMap &) { showOnboarding(); });
            }},
        // The shell's half of this step is the database probe and its card, once the guide was finished.
        {u"firstRunOrMissingAccess"_s,
            [this] {
                if (m_context.defaults.boolValue(QString::fromLatin1(kHasCompletedOnboardingKey)))
                    return;
                m_onboardingDelay =
                    m_context.scheduler.schedule(kOnboardingDelay, [this] { showOnboarding(); });
            }},
    };
}

} // namespace brevane
