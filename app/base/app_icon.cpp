#include "app/base/app_icon.h"

namespace brevane {

AppIcon::AppIcon(QObject *parent)
    : QObject(parent)
{ }

AppIcon::~AppIcon() = default;

QString AppIcon::resourcePath(int size)
{
    return QStringLiteral(":/brevane/icons/%1x%1/apps/brevane.png").arg(size);
}

QIcon AppIcon::icon()
{
    QIcon own;
    for (const int size : kSizes)
        own.addFile(resourcePath(size), QSize(size, size));
    return QIcon::fromTheme(QLatin1String(kThemeName), own);
}

QUrl AppIcon::source()
{
    return QUrl(QStringLiteral("qrc") + resourcePath(kSizes[std::size(kSizes) - 1]));
}

} // namespace brevane
