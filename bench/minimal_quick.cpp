// The toolkit's own floor for the start-up bench: the least a Qt Quick program does to show one
// transparent override-redirect band with a line of text, drawn the way Brevane draws (the software
// renderer), with nothing of Brevane linked. Whatever Brevane costs above this is Brevane's.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Window
Window {
    width: 1512; height: 820
    x: 0; y: 0
    visible: true
    color: "transparent"
    flags: Qt.FramelessWindowHint | Qt.BypassWindowManagerHint | Qt.WindowStaysOnTopHint
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 200; height: 32; radius: 10; color: "black"
        Text { anchors.centerIn: parent; color: "white"; text: "minimal" }
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
