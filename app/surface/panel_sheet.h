#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace brevane {

// What the expanded panel's sheet asks of C++: where a section's view is, when
// it is there at all, and which dropped URLs go to the shelf. Sections are
// views of other areas that plug into the sheet by name; one that is not
// built yet has no file, and the sheet leaves it out. Stateless; the QML
// engine makes the one instance on the main thread.
class PanelSheet : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit PanelSheet(QObject *parent = nullptr);
    ~PanelSheet() override;
    Q_DISABLE_COPY_MOVE(PanelSheet)

    // The view `name`.qml in `folder` (a resource folder such as ":/Brevane/",
    // or a plain one), as a URL to load; empty when there is no such file.
    [[nodiscard]] Q_INVOKABLE static QUrl sectionSource(const QString &folder, const QString &name);

    // The local files among dropped URLs, in the order they came.
    [[nodiscard]] Q_INVOKABLE static QList<QUrl> fileUrls(const QList<QUrl> &dropped);

    // Lays out `items` (the sheet made just now, with what holds it)
    // innermost first, as the next frame would: the size they have afterwards
    // is the one they show, so the panel is measured once, not once half laid
    // out and again.
    Q_INVOKABLE static void layOut(QQuickItem *items);
};

} // namespace brevane
