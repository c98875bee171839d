#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The About pane's texts: the version (also the General pane's update line) and the credit for the
// now-playing engine. Made by the Preferences window. Main thread.
class AboutPaneModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Preferences window makes the About pane's model")
    Q_PROPERTY(QString versionString READ versionString CONSTANT FINAL)
    Q_PROPERTY(QString creditLine READ creditLine CONSTANT FINAL)

public:
    explicit AboutPaneModel(QObject *parent = nullptr);

    // The application's version and this program's build number ("0.1 (0)" for a build without a
    // number, "dev (0)" where no version was set). Also the General pane's update line.
    [[nodiscard]] static QString versionString();
    [[nodiscard]] static QString creditLine();
};

} // namespace brevane
