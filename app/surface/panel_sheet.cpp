#include "app/surface/panel_sheet.h"

#include "core/surface/tiles_row.h"

#include <QFileInfo>
#include <QQuickItem>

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

namespace {

// Positioners and layouts place their children and take their size when
// polished; other items (shapes, say) may polish only inside a window.
void polishInnermostFirst(QQuickItem &item)
{
    const QList<QQuickItem *> children = item.childItems();
    for (QQuickItem *child : children)
        polishInnermostFirst(*child);
    if (item.inherits("QQuickBasePositioner") || item.inherits("QQuickLayout"))
        item.ensurePolished();
}

} // namespace

void PanelSheet::layOut(QQuickItem *items)
{
    if (!items)
        return;
    // A positioner that grows can move what an outer one placed before it:
    // again until the outer size holds (a few rounds at most in practice).
    constexpr int kMaxRounds = 4;
    for (int round = 0; round < kMaxRounds; ++round) {
        const QSizeF before = items->size();
        polishInnermostFirst(*items);
        if (items->size() == before)
            return;
    }
}

} // namespace brevane
