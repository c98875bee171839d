/*
 * Checks how a monitor gets a stable key for its stored settings. displayIdentity reads vendor,
 * model and serial numbers from raw EDID bytes and leaves them 0 when the bytes are unusable;
 * displayKey then turns the identity into text, using the connector, the numbers, the name or the
 * place on the desktop, whichever identifies the monitor best. The edid helper builds the input
 * blocks for the parsing tests.
 */
#include "core/surface/display_identity.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

// An EDID base block with the given manufacturer id, product code and serial number.
QByteArray edid(quint16 vendor, quint16 product, quint32 serial)
{
    // The last byte is the EDID checksum and stays 0, so these blocks do not add up, and the tests
    // still expect their numbers to be read.
    QByteArray block(128, '\0');
    const quint8 header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 8; ++i)
        block[i] = char(header[i]);
    // The manufacturer id is stored high byte first, while the product code and the serial number
    // are stored low byte first. Swapping either order would change the numbers expected below.
    block[8] = char(vendor >> 8);
    block[9] = char(vendor & 0xff);
    block[10] = char(product & 0xff);
    block[11] = char(product >> 8);
    for (int i = 0; i < 4; ++i)
        block[12 + i] = char((serial >> (8 * i)) & 0xff);
    return block;
}

// "DEL" packed five bits a letter.
constexpr quint16 kDell = (4 << 10) | (5 << 5) | 12;

TEST(DisplayIdentity, NumbersFromTheEdidBaseBlock)
{
    const DisplayIdentity id = displayIdentity(
        QStringLiteral("DP-2"), edid(kDell, 0xA0C3, 0x04030201), QStringLiteral("DELL U2720Q"));
    // 4 * 1024 + 5 * 32 + 12 = 4268. The product 0xA0C3 is 41155, and the serial bytes 01 02 03 04
    // read low byte first give 0x04030201, which is 67305985.
    EXPECT_EQ(id.vendorNumber, 4268u);
    EXPECT_EQ(id.modelNumber, 41155u);
    EXPECT_EQ(id.serialNumber, 67305985u);
    EXPECT_EQ(id.connector, QStringLiteral("DP-2"));
    EXPECT_EQ(id.localizedName, QStringLiteral("DELL U2720Q"));

    // Extension blocks after the base block change nothing.
    EXPECT_EQ(
        displayIdentity(QString(), edid(kDell, 1, 2) + QByteArray(128, '\x02'), QString()).serialNumber, 2u);
}

TEST(DisplayIdentity, NoNumbersWithoutAnEdid)
{
    QByteArray badHeader = edid(kDell, 1, 2);
    badHeader[7] = '\x01';
    // Nothing at all, one byte short of a block, a wrong last header byte, and a full-length block
    // with no header. Each must leave the numbers at 0 but keep the connector and the name.
    const QByteArray inputs[] = {
        QByteArray(), edid(kDell, 1, 2).left(127), badHeader, QByteArray(128, '\xff')};
    for (const QByteArray &bytes : inputs) {
        const DisplayIdentity id =
            displayIdentity(QStringLiteral("HDMI-1"), bytes, QStringLiteral("Monitor"));
        EXPECT_EQ(id, (DisplayIdentity {QStringLiteral("HDMI-1"), 0, 0, 0, QStringLiteral("Monitor")}));
    }
}

TEST(DisplayIdentity, BuiltInConnectors)
{
    // The type must open the name, after an optional "card" with digits and a hyphen, and letter
    // case is ignored. That is why "my-eDP" and "cardX-eDP-1" are refused below.
    for (const char16_t *name :
        {u"eDP-1", u"eDP1", u"eDP", u"LVDS-1", u"LVDS1", u"DSI-1", u"card0-eDP-1", u"card1-LVDS-2", u"EDP-1"})
        EXPECT_TRUE(isBuiltInConnector(QStringView(name))) << QStringView(name).toString().toStdString();
    for (const char16_t *name : {u"DP-1", u"HDMI-A-1", u"DisplayPort-0", u"card0-DP-3", u"VGA-1",
             u"Virtual-1", u"", u"my-eDP", u"cardX-eDP-1"})
        EXPECT_FALSE(isBuiltInConnector(QStringView(name))) << QStringView(name).toString().toStdString();
}

TEST(DisplayIdentity, Keys)
{
    const QString name = QStringLiteral("Studio Display");
    struct Row
    {
        const char *what;
        DisplayIdentity identity;
        QString key;
    };
    // A built-in connector wins over everything, so its numbers do not matter. Otherwise one
    // number other than 0 is enough for the vendor-model-serial key, as in 0-0-7. With all three
    // at 0, or with no connector, the name is the key, even when that name looks like a built-in
    // connector.
    const Row rows[] = {
        {"built-in whatever its numbers", {QStringLiteral("eDP-1"), 1552, 41003, 0, name},
            QStringLiteral("builtin")},
        {"built-in without numbers", {QStringLiteral("LVDS-1"), 0, 0, 0, name}, QStringLiteral("builtin")},
        {"external", {QStringLiteral("DP-2"), 4268, 41155, 67305985, name},
            QStringLiteral("4268-41155-67305985")},
        {"serial 0", {QStringLiteral("DP-2"), 4268, 41155, 0, name}, QStringLiteral("4268-41155-0")},
        {"only a serial", {QStringLiteral("DP-2"), 0, 0, 7, name}, QStringLiteral("0-0-7")},
        {"unsigned serial", {QStringLiteral("DP-2"), 1, 2, 0xFFFFFFFF, name},
            QStringLiteral("1-2-4294967295")},
        {"all numbers 0", {QStringLiteral("HDMI-A-1"), 0, 0, 0, name}, name},
        {"no connector", {QString(), 4268, 41155, 1, name}, name},
        {"no connector, built-in name", {QString(), 0, 0, 0, QStringLiteral("eDP-1")},
            QStringLiteral("eDP-1")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(displayKey(row.identity), row.key) << row.what;

    // XWayland numbers its outputs in the order the compositor announces them: the name says
    // nothing about which monitor it is, where it sits and how big it is do.
    const QString xwayland0 = QStringLiteral("XWAYLAND0");
    const QRect left(0, 0, 1512, 982);
    // Starts at x = 1512, where the left screen ends, so the two lie side by side.
    const QRect right(1512, 0, 2560, 1440);
    // Numbers still come first. Without them the key is built from size and position,
    // 1512x982+0+0, followed by the physical size if known. The monitor's name goes in front only
    // when it differs from the output name, which would add nothing. With no bounds either, the
    // output name is all that is left.
    const Row xwaylandRows[] = {
        {"XWayland, place, size and physical size", {xwayland0, 0, 0, 0, xwayland0, left, QSize(222, 125)},
            QStringLiteral("xwayland:1512x982+0+0:222x125mm")},
        {"XWayland without a physical size", {xwayland0, 0, 0, 0, xwayland0, right, QSize()},
            QStringLiteral("xwayland:2560x1440+1512+0")},
        {"XWayland with a name of the monitor's own", {xwayland0, 0, 0, 0, name, right, QSize(600, 340)},
            QStringLiteral("xwayland:Studio Display:2560x1440+1512+0:600x340mm")},
        {"XWayland with EDID numbers", {xwayland0, 4268, 41155, 9, name, right, QSize(600, 340)},
            QStringLiteral("4268-41155-9")},
        {"XWayland with nothing known", {xwayland0, 0, 0, 0, xwayland0}, xwayland0},
        {"not XWayland: as before, whatever its bounds",
            {QStringLiteral("HDMI-A-1"), 0, 0, 0, name, left, QSize(222, 125)}, name},
        {"a name like it is not XWayland's", {QStringLiteral("XWAYLAND"), 0, 0, 0, name, left}, name},
    };
    for (const Row &row : xwaylandRows)
        EXPECT_EQ(displayKey(row.identity), row.key) << row.what;
    EXPECT_NE(displayKey({xwayland0, 0, 0, 0, xwayland0, left, QSize(222, 125)}),
        displayKey({xwayland0, 0, 0, 0, xwayland0, right, QSize(600, 340)}))
        << "the same output name for another monitor";

    // Two identical monitors whose serials read 0 share one key.
    EXPECT_EQ(displayKey({QStringLiteral("DP-1"), 4268, 41155, 0, QStringLiteral("A")}),
        displayKey({QStringLiteral("DP-2"), 4268, 41155, 0, QStringLiteral("B")}));
}

} // namespace
} // namespace brevane
