#include "app/prefs/prefs_feature.h"

#include "app/base/app_context.h"
#include "app/cards/settings_model.h"
#include "app/prefs/preferences_window.h"

namespace brevane {

using namespace Qt::StringLiterals;

PrefsFeature::PrefsFeature(AppContext &context, const PreferencesModel::Inputs &inputs)
    : m_context(context)
    , m_model(std::make_unique<PreferencesModel>(inputs))
    , m_window(std::make_unique<PreferencesWindow>(context.engine, *m_model, context.screens.get()))
{ }

// The window goes before the model its view binds to.
PrefsFeature::~PrefsFeature()
{
    m_window.reset();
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
                        openPreferences();
                    });
            }},
        // Hook point: the onboarding window comes with onboarding; the shell
        // fills the step's other half (the database probe and its card).
        {u"firstRunOrMissingAccess"_s},
    };
}

} // namespace brevane
