#include "platform/screens/drm_edid.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace brevane::DrmEdid {

namespace {

// A base block and up to 255 extension blocks; anything longer is not an EDID.
constexpr qint64 kMaxEdidSize = 256 * 128;

} // namespace

QString defaultRoot()
{
    return QStringLiteral("/sys/class/drm");
}

QStringList kernelConnectorNames(const QString &connector)
{
    QStringList names {connector};
    // X11's modesetting driver drops the kernel's "-A" of an HDMI type A output.
    static const QRegularExpression x11Hdmi(QStringLiteral("^HDMI-(\\d+)$"));
    if (const QRegularExpressionMatch match = x11Hdmi.match(connector); match.hasMatch())
        names.append(QStringLiteral("HDMI-A-") + match.captured(1));
    return names;
}

QByteArray read(const QString &root, const QString &connector)
{
    if (connector.isEmpty())
        return {};
    static const QRegularExpression card(QStringLiteral("^card\\d+-(.+)$"));
    const QStringList names = kernelConnectorNames(connector);
    const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = card.match(entry);
        if (!match.hasMatch() || !names.contains(match.captured(1)))
            continue;
        QFile file(QDir(root).filePath(entry + QStringLiteral("/edid")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // sysfs reports a size of 0 or a page: read to the end, not by size.
        const QByteArray edid = file.readAll();
        if (!edid.isEmpty() && edid.size() <= kMaxEdidSize)
            return edid;
    }
    return {};
}

} // namespace brevane::DrmEdid
