/*
 * Reads battery and accessory state from two system-bus daemons and from sysfs, afresh on each
 * request. Each read unpacks the raw values into plain maps or records and hands them to
 * BatteryReadings, which produces the returned types. Separately, the constructor subscribes to
 * the daemons' signals, and the slots call the stored handlers. Those handlers get no data, so a
 * listener has to read again to learn what changed.
 */
#include "platform/power/power_sources_linux.h"

#include "core/media/battery_readings.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcBattery, "com.brevane.app.battery")

const QString kUPower = u"org.freedesktop.UPower"_s;
const QString kUPowerPath = u"/org/freedesktop/UPower"_s;
const QString kDisplayDevice = u"/org/freedesktop/UPower/devices/DisplayDevice"_s;
const QString kDeviceInterface = u"org.freedesktop.UPower.Device"_s;
const QString kProperties = u"org.freedesktop.DBus.Properties"_s;
const QString kBlueZ = u"org.bluez"_s;
const QString kObjectManager = u"org.freedesktop.DBus.ObjectManager"_s;
const QString kBlueZDevice = u"org.bluez.Device1"_s;
const QString kBlueZBattery = u"org.bluez.Battery1"_s;
// A local peer answers at once; a hung daemon must not hold the main thread long.
constexpr int kCallTimeoutMs = 1000;

QDBusMessage call(const QDBusConnection &bus, const QString &service, const QString &path,
    const QString &interface, const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // QDBus::Block waits without running the event loop, so no slot of this class can run in the
    // middle of a read. A timeout comes back as an error message, which callers catch by checking
    // for ReplyMessage.
    return bus.call(message, QDBus::Block, kCallTimeoutMs);
}

// a{sv}, as one map of plain values.
QVariantMap variantMap(const QDBusArgument &argument)
{
    QVariantMap map;
    argument.beginMap();
    // The order is fixed by the wire format: open the entry, take key then value, close the entry.
    // Reading moves the argument's cursor, so the caller's argument stands just past this map
    // afterwards.
    while (!argument.atEnd()) {
        QString key;
        QDBusVariant value;
        argument.beginMapEntry();
        argument >> key >> value;
        argument.endMapEntry();
        map.insert(key, value.variant());
    }
    argument.endMap();
    return map;
}

QString readAttribute(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty string as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An attribute is one short line; a few KiB bounds a strange file.
    return QString::fromUtf8(file.read(4096)).trimmed();
}

} // namespace

PowerSourcesLinux::PowerSourcesLinux(const QDBusConnection &systemBus, const QString &powerSupplyRoot)
    : m_bus(systemBus)
    , m_powerSupplyRoot(powerSupplyRoot)
{
    // Without them the level keeps its first reading; the detail and the
    // accessories keep their other refresh paths.
    const bool followed = m_bus.isConnected()
        && m_bus.connect(kUPower, kDisplayDevice, kProperties, u"PropertiesChanged"_s, this,
            SLOT(powerPropertiesChanged()))
        && m_bus.connect(
            kUPower, kUPowerPath, kProperties, u"PropertiesChanged"_s, this, SLOT(powerPropertiesChanged()));
    // The && chain stops at the first failure, so this covers a closed bus as well as either
    // refused UPower subscription. Returning here also leaves the BlueZ signals below
    // unsubscribed.
    if (!followed) {
        qCWarning(lcBattery) << "Brevane battery: power-source notifications unavailable";
        return;
    }
    // Any device's connection; a path of none matches every object.
    m_bus.connect(kBlueZ, QString(), kProperties, u"PropertiesChanged"_s, this,
        SLOT(devicePropertiesChanged(QString, QVariantMap, QStringList)));
    m_bus.connect(kBlueZ, u"/"_s, kObjectManager, u"InterfacesAdded"_s, this, SLOT(objectsChanged()));
    m_bus.connect(kBlueZ, u"/"_s, kObjectManager, u"InterfacesRemoved"_s, this, SLOT(objectsChanged()));
}

PowerSourcesLinux::~PowerSourcesLinux() = default;

std::optional<BatteryInfo> PowerSourcesLinux::readInfo()
{
    if (!m_bus.isConnected())
        return std::nullopt;
    // GetAll fetches the display device's properties in one round trip. With the second call
    // below, a read can block for up to two timeouts, about 2 seconds.
    const QDBusMessage device =
        call(m_bus, kUPower, kDisplayDevice, kProperties, u"GetAll"_s, {kDeviceInterface});
    if (device.type() != QDBusMessage::ReplyMessage || device.arguments().isEmpty())
        return std::nullopt;
    const QVariantMap properties = variantMap(device.arguments().constFirst().value<QDBusArgument>());
    std::optional<bool> onBattery;
    const QDBusMessage daemon =
        call(m_bus, kUPower, kUPowerPath, kProperties, u"Get"_s, {kUPower, u"OnBattery"_s});
    // Failure here is not fatal: onBattery stays empty, meaning unknown rather than false, and the
    // display device's properties are still used.
    if (daemon.type() == QDBusMessage::ReplyMessage && !daemon.arguments().isEmpty()) {
        const QVariant value = daemon.arguments().constFirst().value<QDBusVariant>().variant();
        if (value.metaType().id() == QMetaType::Bool)
            onBattery = value.toBool();
    }
    return BatteryReadings::infoFromDisplayDevice(properties, onBattery);
}

std::optional<BatteryDetail> PowerSourcesLinux::readDetail()
{
    const QDir root(m_powerSupplyRoot);
    const QStringList batteries = root.entryList({u"BAT*"_s}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The first folder in name order whose type reads "Battery" decides the result; later ones are
    // not added to it. If BAT0 has another type and BAT1 is a battery, BAT1 is returned.
    for (const QString &name : batteries) {
        const QDir folder(root.filePath(name));
        if (readAttribute(folder.filePath(u"type"_s)) != u"Battery"_s)
            continue;
        QHash<QString, QString> attributes;
        const QStringList files = folder.entryList(QDir::Files | QDir::NoDotAndDotDot);
        for (const QString &file : files) {
            // The uevent file repeats the others; the rest are what the driver offers.
            if (file != u"uevent"_s)
                attributes.insert(file, readAttribute(folder.filePath(file)));
        }
        return BatteryReadings::detailFromPowerSupply(attributes);
    }
    return std::nullopt;
}

QList<BTAccessoryBattery> PowerSourcesLinux::readAccessories()
{
    if (!m_bus.isConnected())
        return {};
    // One call returns BlueZ's whole object tree, adapters and services included, so the loop
    // below has to pick out the devices.
    const QDBusMessage reply = call(m_bus, kBlueZ, u"/"_s, kObjectManager, u"GetManagedObjects"_s);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};

    // a{oa{sa{sv}}}: objects in path order, each with its interfaces.
    QList<BatteryReadings::DeviceReading> devices;
    const QDBusArgument objects = reply.arguments().constFirst().value<QDBusArgument>();
    objects.beginMap();
    while (!objects.atEnd()) {
        QDBusObjectPath path;
        objects.beginMapEntry();
        objects >> path;
        QHash<QString, QVariantMap> interfaces;
        objects.beginMap();
        while (!objects.atEnd()) {
            QString interface;
            objects.beginMapEntry();
            objects >> interface;
            // The argument is passed by reference, so variantMap consumes exactly this interface's
            // properties and leaves the cursor ready for endMapEntry.
            interfaces.insert(interface, variantMap(objects));
            objects.endMapEntry();
        }
        objects.endMap();
        objects.endMapEntry();

        // Skipping is possible only now, after both maps' entries are closed; a continue any
        // earlier would leave the cursor inside this object and misread the next one.
        const auto device = interfaces.constFind(kBlueZDevice);
        if (device == interfaces.constEnd())
            continue;
        BatteryReadings::DeviceReading reading;
        // An absent property and an empty one both become nullopt, so an empty Alias falls back to
        // Name.
        const auto text = [&](const QString &key) -> std::optional<QString> {
            const QString value = device->value(key).toString();
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        };
        reading.address = text(u"Address"_s);
        reading.name = text(u"Alias"_s) ? text(u"Alias"_s) : text(u"Name"_s);
        reading.connected = device->value(u"Connected"_s).toBool();
        const auto battery = interfaces.constFind(kBlueZBattery);
        // Without Battery1 the percentage stays unset, and the device is still appended. A headset
        // reporting 80 gets 80; a connected mouse with no battery interface is passed on without a
        // level.
        if (battery != interfaces.constEnd() && battery->contains(u"Percentage"_s))
            reading.percentage = battery->value(u"Percentage"_s).toLongLong();
        devices.append(reading);
    }
    objects.endMap();
    return BatteryReadings::accessoriesFromDevices(devices);
}

void PowerSourcesLinux::setPowerChanged(std::function<void()> handler)
{
    m_powerChanged = std::move(handler);
}

void PowerSourcesLinux::setAccessoriesChanged(std::function<void()> handler)
{
    m_accessoriesChanged = std::move(handler);
}

void PowerSourcesLinux::powerPropertiesChanged()
{
    // The handler is empty until it is set, and calling an empty std::function throws.
    if (m_powerChanged)
        m_powerChanged();
}

void PowerSourcesLinux::devicePropertiesChanged(
    const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    if (interface != kBlueZDevice)
        return;
    // A changed property arrives either with its value in `changed` or by name alone in
    // `invalidated`, so both are searched. Other device properties, such as signal strength, would
    // otherwise trigger needless full reads.
    if (!changed.contains(u"Connected"_s) && !invalidated.contains(u"Connected"_s))
        return;
    if (m_accessoriesChanged)
        m_accessoriesChanged();
}

// Takes none of the signal's arguments, so an object or interface of any kind coming or going
// notifies the listener. This includes Battery1 appearing on a device that is already connected,
// which the Connected filter above would miss.
void PowerSourcesLinux::objectsChanged()
{
    if (m_accessoriesChanged)
        m_accessoriesChanged();
}

} // namespace brevane
