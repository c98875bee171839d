#include "app/messages/vip_store.h"
#include "app/prefs/vip_list_model.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

class VIPListModelTest : public ::testing::Test
{
protected:
    void TearDown() override { drainMainQueue(); }

    static QJsonArray savedRows()
    {
        QFile file(VIPStore::filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(u"contacts"_s).toArray();
    }
    QVariant at(int row, VIPListModel::Role role) const { return m_list.data(m_list.index(row), role); }

    TempHome m_home;
    NotificationCenter m_notifications;
    int m_changes = 0;
    ObservationToken m_changed = m_notifications.observe(QString::fromLatin1(VIPStore::changedNotification),
        nullptr, [this](const QVariantMap &) { ++m_changes; });
    VIPStore m_store {m_notifications, std::weak_ptr<UserAlerts> {}};
    VIPListModel m_list {m_store};
};

TEST_F(VIPListModelTest, EditsStayInTheStoreUntilSaved)
{
    EXPECT_EQ(m_list.count(), 0);
    m_list.addBlank();
    m_list.addBlank();
    ASSERT_EQ(m_list.count(), 2);
    EXPECT_EQ(at(0, VIPListModel::RemoveLabelRole), u"Remove this VIP"_s);
    EXPECT_EQ(at(0, VIPListModel::DisplayNameRole), u"Unnamed VIP"_s);
    m_list.setName(0, u"Mia Stone"_s);
    m_list.setPhone(0, u"+1 555 0100"_s);
    EXPECT_EQ(at(0, VIPListModel::RemoveLabelRole), u"Remove Mia Stone"_s);
    EXPECT_EQ(m_store.contacts().at(0).name, u"Mia Stone"_s);
    EXPECT_FALSE(QFile::exists(VIPStore::filePath()));
    EXPECT_EQ(m_changes, 0);

    EXPECT_TRUE(m_list.save());
    EXPECT_EQ(m_changes, 1);
    ASSERT_EQ(savedRows().size(), 1) << "the blank row is not written";
    EXPECT_EQ(m_list.count(), 2) << "and stays on screen";
}

TEST_F(VIPListModelTest, APickSavesItsRowAndTheUnsavedEditsOfOthers)
{
    m_list.addBlank();
    m_list.setName(0, u"Tom Hale"_s);
    m_list.setPhone(0, u"tom@example.org"_s);
    const QByteArray thumbnail("\xff\xd8\xff\xe0jpeg", 8);
    m_list.addPickedContact(u"Ana Ruiz"_s, u"+34 600 000 000"_s, thumbnail);
    m_list.addPickedContact(u"Ana Ruiz"_s, u"ana@example.org"_s, thumbnail);
    m_list.addPickedContact(u"Bo Li"_s, u"+1 555 0199"_s, {});
    ASSERT_EQ(m_list.count(), 4);
    const QJsonArray rows = savedRows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].toObject().value(u"name"_s), u"Tom Hale"_s);
    const QString first = rows[1].toObject().value(u"image"_s).toString();
    const QString second = rows[2].toObject().value(u"image"_s).toString();
    EXPECT_NE(first, second) << "each pick has its own copy of the photo";
    EXPECT_FALSE(rows[3].toObject().contains(u"image"_s));
    QFile photo(VIPStore::photosDirectory() + u'/' + first);
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    EXPECT_EQ(photo.readAll(), thumbnail);
    EXPECT_EQ(at(1, VIPListModel::PhotoRole), QUrl::fromLocalFile(photo.fileName()).toString());
    EXPECT_EQ(at(3, VIPListModel::PhotoRole), QString());

    // Removing it keeps the photo until the list is saved.
    m_list.remove(1);
    EXPECT_EQ(m_list.count(), 3);
    EXPECT_TRUE(photo.exists());
    EXPECT_TRUE(m_list.save());
    EXPECT_FALSE(photo.exists());
    EXPECT_TRUE(QFile::exists(VIPStore::photosDirectory() + u'/' + second));
}

TEST_F(VIPListModelTest, TheSelfSwitchSavesAtOnce)
{
    m_list.addPickedContact(u"Me"_s, u"+1 555 0100"_s, {});
    m_list.addBlank(); // unsaved, and not writable yet
    const int before = m_changes;
    m_list.setSelf(0, true);
    EXPECT_EQ(m_changes, before + 1);
    ASSERT_EQ(savedRows().size(), 1);
    EXPECT_EQ(savedRows()[0].toObject().value(u"self"_s), true);
    EXPECT_EQ(at(0, VIPListModel::IsSelfRole), true);
}

} // namespace
} // namespace brevane
