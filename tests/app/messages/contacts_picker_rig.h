#pragma once

#include "app/base/permissions_model.h"
#include "app/messages/contacts_picker_model.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/serial_queue.h"
#include "tests/fakes/fake_contacts_store.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/qml_test_engine.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/fakes/recording_url_opener.h"
#include "tests/fakes/temp_home.h"

#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>

#include <memory>

namespace brevane {

// The handle lines of a row, in order. A repeater's items are found in the
// item tree only: their QObject parent is not the row.
inline QList<QQuickItem *> handleLinesOf(QQuickItem *item)
{
    QList<QQuickItem *> lines;
    for (QQuickItem *each : item->childItems()) {
        if (each->objectName() == QLatin1StringView("handleLine"))
            lines << each;
        else
            lines << handleLinesOf(each);
    }
    return lines;
}

// What the owner of a contacts picker was handed.
struct PickedHandle
{
    QString name;
    QString handle;
    std::optional<QByteArray> thumbnail;
    bool operator==(const PickedHandle &) const = default;
};

// A contacts picker view as its owners show it, over address books held in
// memory: the model with a pick callback that records, the shell's
// permissions model, and the view loaded from a document whose root (or whose
// root's `pickerModel` and `pickerPermissions`) takes them.
struct ContactsPickerRig
{
    // Four people with a name and a handle, one of them with a real photo.
    static QList<StoreContact> people()
    {
        QImage photo(8, 8, QImage::Format_RGB32);
        photo.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "PNG");
        return {
            {"a", "Ada Lovelace", {"+44 20 7946 0958", "+1 (555) 010-0100"}, {"ada@example.org"}, png},
            {"b", "Grace Hopper", {"+1 (555) 010-0200"}, {}, QByteArray("not an image")},
            {"c", "Alan Turing", {}, {"alan@example.org"}, std::nullopt},
            {"d", "Adam Smith", {"+1 (555) 010-0400"}, {}, std::nullopt},
        };
    }

    ContactsPickerRig() { store.setContacts(people()); }

    QQuickItem *load(const QByteArray &document, const QVariantMap &more = {})
    {
        QVariantMap properties {{QStringLiteral("model"), QVariant::fromValue(&model)},
            {QStringLiteral("permissions"), QVariant::fromValue(&permissions)}};
        properties.insert(more);
        return qml.load(document, properties);
    }

    TempHome home;
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(QStringLiteral("defaults.json"))};
    RecordingAlerts alerts;
    ManualScheduler scheduler;
    RecordingUrlOpener opener;
    PermissionsModel permissions {scheduler, defaults, alerts, opener, [] { return 0; }, {}};
    FakeContactsStore store;
    SerialQueue queue {QStringLiteral("com.brevane.contacts")};
    QList<PickedHandle> picks;
    ContactsPickerModel model {&store, &queue,
        [this](const QString &name, const QString &handle, const std::optional<QByteArray> &thumbnail) {
            picks.append({name, handle, thumbnail});
        }};
    // Last: the view goes before the models it binds to.
    QmlTestEngine qml;
};

} // namespace brevane
