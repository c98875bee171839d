#include "app/prefs/onboarding/onboarding_window.h"

#include "app/base/app_icon.h"
#include "platform/logging/logging.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include <functional>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// Closing by the title bar's button ends the guide's showing: the owner drops
// the window once the close has been handled.
class ClosingView : public QQuickView
{
public:
    ClosingView(QQmlEngine *engine, std::function<void()> onClose)
        : QQuickView(engine, nullptr)
        , m_onClose(std::move(onClose))
    { }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Close && m_onClose)
            QTimer::singleShot(0, this, m_onClose);
        return QQuickView::event(event);
    }

private:
    std::function<void()> m_onClose;
};

} // namespace

OnboardingWindow::OnboardingWindow(QQmlEngine &engine, OnboardingModel::Inputs inputs)
    : m_engine(engine)
    , m_inputs(std::move(inputs))
{ }

OnboardingWindow::~OnboardingWindow()
{
    if (m_model)
        m_model->disappear();
    m_window.reset();
}

void OnboardingWindow::show()
{
    if (!m_window)
        create();
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void OnboardingWindow::close()
{
    if (!m_window)
        return;
    m_model->disappear();
    // The view may be inside its own event handling: both go once control is back in the loop,
    // the view first, since it binds to the model.
    m_window->hide();
    m_window.release()->deleteLater();
    m_model.release()->deleteLater();
}

void OnboardingWindow::create()
{
    OnboardingModel::Inputs inputs = m_inputs;
    inputs.onDone = [this, done = m_inputs.onDone] {
        if (done)
            done();
        close();
    };
    m_model = std::make_unique<OnboardingModel>(std::move(inputs));
    m_window = std::make_unique<ClosingView>(&m_engine, [this] { close(); });
    m_window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint
        | Qt::CustomizeWindowHint);
    m_window->setTitle(u"Welcome to Brevane"_s);
    m_window->setIcon(AppIcon::icon());
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);
    m_window->setMinimumSize(kSize);
    m_window->setMaximumSize(kSize);
    m_window->resize(kSize);
    m_window->setInitialProperties({{u"guide"_s, QVariant::fromValue<QObject *>(m_model.get())}});
    m_window->setSource(QUrl(u"qrc:/Brevane/OnboardingView.qml"_s));
    if (m_window->status() == QQuickView::Error) {
        const QList<QQmlError> errors = m_window->errors();
        for (const QQmlError &error : errors)
            qCWarning(lcPrefs, "Brevane onboarding: %s", qPrintable(error.toString()));
    }
    // Centred, then a little lower, but never closer than kBottomMargin to the bottom of the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        QRect frame(QPoint(), kSize);
        frame.moveCenter(area.center());
        frame.moveTop(
            std::min(frame.top() + kDropBelowCentre, area.bottom() - kBottomMargin - frame.height()));
        m_window->setPosition(frame.topLeft());
    }
    m_model->appear();
}

} // namespace brevane
