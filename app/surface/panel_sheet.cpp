#include "app/surface/panel_sheet.h"

#include "core/surface/tiles_row.h"

#include <QFileInfo>

namespace brevane {

using namespace Qt::StringLiterals;

PanelSheet::PanelSheet(QObject *parent)
    : QObject(parent)
{ }

PanelSheet::~PanelSheet() = default;

QUrl PanelSheet::sectionSource(const QString &folder, const QString &name)
{
    if (name.isEmpty() || folder.isEmpty())
        return {};
    QString path = folder;
    if (!path.endsWith(u'/'))
        path += u'/';
    path += name + u".qml"_s;
    if (!QFileInfo(path).isFile())
        return {};
    if (path.startsWith(u":/"_s))
        return QUrl(u"qrc"_s + path);
    return QUrl::fromLocalFile(path);
}

QList<QUrl> PanelSheet::fileUrls(const QList<QUrl> &dropped)
{
    return TilesRow::fileUrls(dropped);
}

} // namespace brevane
