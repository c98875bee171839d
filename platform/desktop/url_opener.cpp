#include "platform/desktop/url_opener.h"

#include "platform/desktop/scheme_handlers.h"
#include "platform/logging/logging.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>

namespace brevane {
namespace {

constexpr qint64 kSniffBytes = 4096;

bool hasExecuteBit(const QFileInfo &info)
{
    return (info.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther))
        != 0;
}

// A launcher need not be called *.desktop: file managers recognise one by its
// group header, which may follow comment lines and blank lines.
bool looksLikeLauncher(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(kSniffBytes);
    for (const QByteArrayView line : head.split('\n')) {
        const QByteArray trimmed = line.trimmed().toByteArray();
        if (trimmed == "[Desktop Entry]" || trimmed == "[KDE Desktop Entry]")
            return true;
    }
    return false;
}

} // namespace

bool UrlOpener::open(const QUrl &url)
{
    if (isRefused(url)) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Brevane open: refused to open a program or launcher (") + url.toLocalFile()
                + QStringLiteral(")");
        return false;
    }
    return openAllowed(url);
}

bool UrlOpener::isRefused(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    if (path.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive))
        return true;
    const QFileInfo info(path);
    // A folder opens in the file manager; its execute bits only allow entering it.
    if (!info.isFile())
        return false;
    return hasExecuteBit(info) || looksLikeLauncher(path);
}

bool UrlOpener::canOpen(const QUrl &url) const
{
    return SchemeHandlers::canOpen(url);
}

} // namespace brevane
