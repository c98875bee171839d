#include "app/messages/app_identity.h"

#include <QFile>
#include <QStandardPaths>

namespace brevane {
namespace {

bool isPlainID(const QString &id)
{
    if (id.isEmpty() || id.size() > 255 || id.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : id) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-')
            && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

std::optional<QString> entryName(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Name="))) {
            const QString name = line.mid(5).trimmed();
            if (!name.isEmpty())
                return name;
        }
    }
    return std::nullopt;
}

} // namespace

AppIdentity appIdentity(const QString &appID)
{
    if (isPlainID(appID)) {
        for (const QString &id : {appID, appID.toLower()}) {
            const QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                QStringLiteral("applications/") + id + QStringLiteral(".desktop"));
            if (path.isEmpty())
                continue;
            if (const std::optional<QString> name = entryName(path))
                return {*name, std::nullopt};
        }
    }
    return {appID, std::nullopt};
}

} // namespace brevane
