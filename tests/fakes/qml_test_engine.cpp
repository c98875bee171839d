#include "tests/fakes/qml_test_engine.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(BrevanePlugin)

namespace brevane {

QmlTestEngine::QmlTestEngine()
{
    // The module is linked in statically and registered by the import above;
    // its qmldir sits under qrc:/qt/qml or the build's qml/ folder.
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    m_engine.addImportPath(QStringLiteral(BREVANE_QML_BUILD_DIR));
}

QmlTestEngine::~QmlTestEngine()
{
    m_window.reset();
}

QQuickItem *QmlTestEngine::load(const QByteArray &qml, const QVariantMap &initialProperties)
{
    QQmlComponent component(&m_engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Inline.qml")));
    // Creating from a component that did not compile crashes in Qt 6.4 rather
    // than returning null, so a broken document is reported before that.
    if (component.status() != QQmlComponent::Ready) {
        m_errors = component.errorString();
        return nullptr;
    }
    QObject *object = component.createWithInitialProperties(initialProperties);
    if (!object) {
        m_errors = component.errorString();
        return nullptr;
    }
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        m_errors = QStringLiteral("the document's root is not an Item");
        delete object;
        return nullptr;
    }
    m_window = std::make_unique<QQuickWindow>();
    item->setParentItem(m_window->contentItem());
    item->setParent(m_window.get());
    m_window->resize(qMax(1, int(item->width())), qMax(1, int(item->height())));
    m_window->show();
    return item;
}

} // namespace brevane
