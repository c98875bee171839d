/*
 * Builds the Preferences view on demand and brings it forward at each open. The first open() runs
 * create(), which loads the QML root over the shared model; later ones reuse that view. The engine
 * and model are held by reference, so both must outlive this object.
 */
#include "app/prefs/preferences_window.h"

#include "app/base/app_icon.h"
#include "app/base/hiding_view.h"
#include "app/prefs/preferences_model.h"
#include "platform/logging/logging.h"
#include "platform/screens/window_utilities.h"

#include <QQmlEngine>
#include <QQuickView>

namespace brevane {

using namespace Qt::StringLiterals;

PreferencesWindow::PreferencesWindow(QQmlEngine &engine, PreferencesModel &model, const Screens *screens)
    : m_engine(engine)
    , m_model(model)
    , m_screens(screens)
{ }

// Defined here because the header only forward-declares QQuickView, and deleting the view needs
// the complete type.
PreferencesWindow::~PreferencesWindow() = default;

void PreferencesWindow::open()
{
    if (!m_window)
        create();
    // Applied before the window is shown, so it appears already on the requested pane.
    m_model.applyRequestedPane();
    if (m_screens)
        WindowUtilities::placeOnPointerScreen(*m_window, *m_screens);
    WindowUtilities::bringToCurrentDesktop(*m_window);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void PreferencesWindow::create()
{
    m_window = std::make_unique<HidingView>(&m_engine, nullptr);
    // Titled and closable only: no minimise or maximise button, and a fixed size.
    m_window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint
        | Qt::CustomizeWindowHint);
    m_window->setTitle(u"Brevane Preferences"_s);
    m_window->setIcon(AppIcon::icon());
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);
    // Equal minimum and maximum are what fix the size.
    m_window->setMinimumSize(kSize);
    m_window->setMaximumSize(kSize);
    m_window->resize(kSize);
    // Must come before setSource(), which creates the root object and needs its required property
    // by then.
    m_window->setInitialProperties({{u"prefs"_s, QVariant::fromValue<QObject *>(&m_model)}});
    m_window->setSource(QUrl(u"qrc:/Brevane/PreferencesView.qml"_s));
    if (m_window->status() == QQuickView::Error) {
        const QList<QQmlError> errors = m_window->errors();
        for (const QQmlError &error : errors)
            qCWarning(lcPrefs, "Brevane preferences: %s", qPrintable(error.toString()));
    }
}

} // namespace brevane
