#include "app/surface/click_to_type.h"

#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <utility>

namespace brevane {

namespace {

// The item that has the focus within the window, whether or not the window
// has the keyboard.
QQuickItem *focusedItem(QQuickWindow &window)
{
    QQuickItem *item = window.contentItem();
    while (item && item->isFocusScope() && item->scopedFocusItem())
        item = item->scopedFocusItem();
    return item == window.contentItem() ? nullptr : item;
}

bool takesText(const QQuickItem &item)
{
    return item.flags().testFlag(QQuickItem::ItemAcceptsInputMethod) && item.isVisible() && item.isEnabled();
}

} // namespace

ClickToType::ClickToType(
    QQuickWindow &window, std::function<void()> take, std::function<void()> done, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_take(std::move(take))
    , m_done(std::move(done))
{
    m_window.installEventFilter(this);
}

ClickToType::~ClickToType()
{
    m_window.removeEventFilter(this);
    for (const QMetaObject::Connection &connection : m_watch)
        disconnect(connection);
}

bool ClickToType::eventFilter(QObject *watched, QEvent *event)
{
    // A text field may take the focus only as the release is handled (Qt Quick
    // Controls hold the press back to tell a press-and-hold): look after it.
    if (watched == &m_window && event->type() == QEvent::MouseButtonRelease)
        QMetaObject::invokeMethod(this, &ClickToType::afterClick, Qt::QueuedConnection);
    return false;
}

void ClickToType::afterClick()
{
    QQuickItem *item = focusedItem(m_window);
    if (item && takesText(*item) && !m_window.isActive()) {
        follow(*item);
        m_take();
    }
}

void ClickToType::follow(QQuickItem &field)
{
    if (m_field == &field)
        return;
    for (const QMetaObject::Connection &connection : std::exchange(m_watch, {}))
        disconnect(connection);
    m_field = &field;
    // A hidden item keeps its focus in Qt Quick: hiding must end typing here.
    const auto stillTakesText = [this] {
        if (m_field && !takesText(*m_field))
            finish();
    };
    m_watch.push_back(connect(&field, &QQuickItem::visibleChanged, this, stillTakesText));
    m_watch.push_back(connect(&field, &QQuickItem::enabledChanged, this, stillTakesText));
    // The focus moved on within the window. The window's activation passes
    // the focus along its chain again, dropping it for a moment: only a loss
    // that lasts counts.
    m_watch.push_back(connect(&field, &QQuickItem::activeFocusChanged, this, [this](bool active) {
        if (active)
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_field && !m_field->hasActiveFocus())
                    finish();
            },
            Qt::QueuedConnection);
    }));
    m_watch.push_back(connect(&field, &QObject::destroyed, this, &ClickToType::finish));
}

void ClickToType::finish()
{
    for (const QMetaObject::Connection &connection : std::exchange(m_watch, {}))
        disconnect(connection);
    m_field = nullptr;
    m_done();
}

} // namespace brevane
