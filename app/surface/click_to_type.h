#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QQuickItem;
class QQuickWindow;

namespace brevane {

// Click-to-type for a card window that never takes the keyboard by itself
// (a notch panel, the centre card), so that a card showing up never takes
// typing away from the application in front. Qt does not activate such a
// window on a click, so this watches the window's clicks: when one leaves a
// text field focused while the window lacks the keyboard, `take` runs; once
// that field hides, is disabled or loses the keyboard focus, `done` runs.
//
// Made and owned by its window's owner, over the window's lifetime; main thread.
class ClickToType : public QObject
{
    Q_OBJECT

public:
    ClickToType(QQuickWindow &window, std::function<void()> take, std::function<void()> done,
        QObject *parent = nullptr);
    ~ClickToType() override;
    Q_DISABLE_COPY_MOVE(ClickToType)

    // The text field a click asked the keyboard for, until it is done.
    [[nodiscard]] QQuickItem *field() const { return m_field; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void afterClick();
    void follow(QQuickItem &field);
    void finish();

    QQuickWindow &m_window;
    std::function<void()> m_take;
    std::function<void()> m_done;
    QPointer<QQuickItem> m_field;
    std::vector<QMetaObject::Connection> m_watch;
};

} // namespace brevane
