#pragma once

#include <QByteArray>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QQuickItem;
class QQuickWindow;

namespace brevane {

// Loads real QML of the Brevane module for view tests: an engine that finds the
// statically linked module, and a window (offscreen under the test main) that
// hosts one component so that layout, bindings and grabs work as in the app.
class QmlTestEngine
{
public:
    QmlTestEngine();
    ~QmlTestEngine();
    Q_DISABLE_COPY_MOVE(QmlTestEngine)

    [[nodiscard]] QQmlEngine &engine() { return m_engine; }

    // Creates `qml` (a whole QML document) with the initial properties and puts
    // it into an exposed window; null (with the errors in `errors()`) on failure.
    QQuickItem *load(const QByteArray &qml, const QVariantMap &initialProperties = {});
    [[nodiscard]] QString errors() const { return m_errors; }
    [[nodiscard]] QQuickWindow *window() const { return m_window.get(); }

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QString m_errors;
};

} // namespace brevane
