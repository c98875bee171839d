/*
 * Builds a QML window on the first open() and reuses it afterwards. create() loads the view,
 * places it and ties it to the history's change signal; open() then sets a fresh time and brings
 * the window to the front. Both the signal and open() go through refreshNow(), which writes the
 * scheduler's time into the view's `now` property. The engine, history and scheduler are held by
 * reference and must outlive this object.
 */
#include "app/surface/history_window.h"

#include "app/base/app_icon.h"
#include "app/base/hiding_view.h"
#include "app/cards/history_store.h"
#include "platform/dispatch/scheduler.h"
#include "platform/logging/logging.h"
#include "platform/screens/window_utilities.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace brevane {

using namespace Qt::StringLiterals;

HistoryWindow::HistoryWindow(QQmlEngine &engine, HistoryStore &history, Scheduler &scheduler)
    : m_engine(engine)
    , m_history(history)
    , m_scheduler(scheduler)
{ }

HistoryWindow::~HistoryWindow()
{
    // The connection calls refreshNow() on this object, so it is cut before the members that reads
    // are destroyed.
    QObject::disconnect(m_entriesConnection);
}

void HistoryWindow::open()
{
    if (!m_window)
        create();
    refreshNow();
    WindowUtilities::bringToCurrentDesktop(*m_window);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void HistoryWindow::create()
{
    m_window = std::make_unique<HidingView>(&m_engine, nullptr);
    m_window->setFlags(
        Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    m_window->setTitle(u"Recent Notifications"_s);
    m_window->setIcon(AppIcon::icon());
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);
    m_window->setMinimumSize(kSize);
    m_window->setMaximumSize(kSize);
    m_window->resize(kSize);
    // Set before the source, because the view gives initial properties to the root object as it
    // creates it.
    m_window->setInitialProperties({
        {u"history"_s, QVariant::fromValue<QObject *>(&m_history)},
        {u"now"_s, m_scheduler.now()},
    });
    m_window->setSource(QUrl(u"qrc:/Brevane/HistoryView.qml"_s));
    if (m_window->status() == QQuickView::Error) {
        const QList<QQmlError> errors = m_window->errors();
        for (const QQmlError &error : errors)
            qCWarning(lcSurface, "Brevane history: %s", qPrintable(error.toString()));
    }
    // Centred once, when made; later opens leave it where it is.
    if (QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On a free area of 1920 × 1080 at 0, 0 the centre is 959, 539, which puts the top left
        // corner at 769, 309.
        m_window->setPosition(area.center() - QPoint(kSize.width() / 2, kSize.height() / 2));
    }
    m_entriesConnection =
        QObject::connect(&m_history, &HistoryStore::entriesChanged, m_window.get(), [this] { refreshNow(); });
}

void HistoryWindow::refreshNow()
{
    // There is no root object when the QML failed to load.
    if (QQuickItem *root = m_window ? m_window->rootObject() : nullptr)
        root->setProperty("now", m_scheduler.now());
}

} // namespace brevane
