/*
 * Builds a display identity from a connector name and raw EDID bytes, and derives from an identity
 * the text key for its stored style. displayIdentity fills only the connector, the three numbers
 * and the name. Bounds and physical size stay empty until a caller sets them, and without valid
 * bounds displayKey never takes its XWayland branch.
 */
#include "core/surface/display_identity.h"

#include <QRegularExpression>

#include <array>

namespace brevane {

namespace {

constexpr qsizetype kEdidBaseBlockSize = 128;
constexpr std::array<quint8, 8> kEdidHeader = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Goes through quint8 because char may be signed: 0xFF must read as 255, not sign-extend to
// 0xFFFFFFFF. The index is not checked here, so the caller tests the size first.
quint32 byteAt(const QByteArray &bytes, qsizetype index)
{
    return static_cast<quint8>(bytes[index]);
}

} // namespace

DisplayIdentity displayIdentity(
    const QString &connector, const QByteArray &edid, const QString &localizedName)
{
    DisplayIdentity identity {connector, 0, 0, 0, localizedName};
    if (edid.size() < kEdidBaseBlockSize)
        return identity;
    for (qsizetype i = 0; i < qsizetype(kEdidHeader.size()); ++i) {
        if (byteAt(edid, i) != kEdidHeader[size_t(i)])
            return identity;
    }
    // Bytes 8-9: manufacturer id, big-endian; 10-11: product code and 12-15: serial, little-endian.
    identity.vendorNumber = byteAt(edid, 8) << 8 | byteAt(edid, 9);
    // Low byte first: bytes 0x34 0x12 give 0x1234, which displayKey prints as 4660.
    identity.modelNumber = byteAt(edid, 10) | byteAt(edid, 11) << 8;
    identity.serialNumber =
        byteAt(edid, 12) | byteAt(edid, 13) << 8 | byteAt(edid, 14) << 16 | byteAt(edid, 15) << 24;
    return identity;
}

bool isBuiltInConnector(QStringView connector)
{
    static const QRegularExpression builtIn(
        QStringLiteral("^(?:card\\d+-)?(?:eDP|LVDS|DSI)"), QRegularExpression::CaseInsensitiveOption);
    return builtIn.match(connector).hasMatch();
}

bool isXWaylandConnector(QStringView connector)
{
    static const QRegularExpression xwayland(QStringLiteral("^XWAYLAND\\d+$"));
    return xwayland.match(connector).hasMatch();
}

QString displayKey(const DisplayIdentity &identity)
{
    if (identity.connector.isEmpty())
        return identity.localizedName;
    // Tested before the EDID numbers, so a built-in panel gets this key even when its EDID carries
    // a vendor and serial.
    if (isBuiltInConnector(identity.connector))
        return QStringLiteral("builtin");
    if (identity.vendorNumber != 0 || identity.modelNumber != 0 || identity.serialNumber != 0) {
        return QString::number(identity.vendorNumber) + QLatin1Char('-')
            + QString::number(identity.modelNumber) + QLatin1Char('-')
            + QString::number(identity.serialNumber);
    }
    // A default QRect is not valid, so an output without bounds falls through to its name.
    if (isXWaylandConnector(identity.connector) && identity.bounds.isValid()) {
        const QRect &b = identity.bounds;
        QString key = QStringLiteral("xwayland:");
        if (!identity.localizedName.isEmpty() && identity.localizedName != identity.connector)
            key += identity.localizedName + QLatin1Char(':');
        // Offsets keep their own sign after the plus: a monitor left of the origin reads
        // "1920x1080+-1920+0".
        key += QStringLiteral("%1x%2+%3+%4").arg(b.width()).arg(b.height()).arg(b.x()).arg(b.y());
        if (identity.physicalSize.isValid() && !identity.physicalSize.isEmpty())
            key += QStringLiteral(":%1x%2mm")
                       .arg(identity.physicalSize.width())
                       .arg(identity.physicalSize.height());
        return key;
    }
    return identity.localizedName;
}

} // namespace brevane
