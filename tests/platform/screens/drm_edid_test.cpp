#include "core/surface/display_identity.h"
#include "platform/screens/drm_edid.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The base block of an EDID with manufacturer "DEL" (0x10AC), product 0xA0C2
// and serial 809, enough for the numbers the display key is made of.
QByteArray edid(quint16 product, quint32 serial)
{
    QByteArray bytes(128, '\0');
    for (int i = 1; i < 7; ++i)
        bytes[i] = char(0xFF);
    bytes[8] = char(0x10);
    bytes[9] = char(0xAC);
    bytes[10] = char(product & 0xFF);
    bytes[11] = char(product >> 8);
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = char((serial >> (8 * i)) & 0xFF);
    return bytes;
}

// A stand-in for /sys/class/drm: card<N>-<connector>/edid files.
class DrmFolder
{
public:
    void add(const QString &entry, const std::optional<QByteArray> &contents)
    {
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(entry));
        if (!contents)
            return;
        QFile file(m_dir.filePath(entry + u"/edid"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*contents);
    }

    [[nodiscard]] QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

TEST(DrmEdidTest, FindsTheConnectorsEdid)
{
    DrmFolder drm;
    drm.add(u"card0"_s, std::nullopt);
    drm.add(u"card0-eDP-1"_s, edid(0x1234, 0));
    drm.add(u"card0-HDMI-A-1"_s, edid(0xA0C2, 809));
    drm.add(u"card0-DP-1"_s, QByteArray()); // nothing connected
    drm.add(u"card1-DP-1"_s, edid(0xA0C3, 810));
    drm.add(u"card1-DP-2"_s, std::nullopt);

    struct Row
    {
        const char *connector;
        QByteArray expected;
    };
    const QList<Row> rows = {
        {"eDP-1", edid(0x1234, 0)},
        {"HDMI-A-1", edid(0xA0C2, 809)},
        {"HDMI-1", edid(0xA0C2, 809)}, // as X11's modesetting driver names it
        {"DP-1", edid(0xA0C3, 810)}, // the first card with an EDID there
        {"DP-2", {}},
        {"VGA-1", {}},
        {"", {}},
        {"card0", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.connector);
        EXPECT_EQ(DrmEdid::read(drm.path(), QString::fromLatin1(row.connector)), row.expected);
    }
    EXPECT_EQ(DrmEdid::read(drm.path() + u"/missing"_s, u"eDP-1"_s), QByteArray());
}

} // namespace
} // namespace brevane
