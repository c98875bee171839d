#include "platform/notifications/notification_records.h"

#include "core/cards/message_text.h"
#include "core/messages/stream_notification.h"
#include "platform/logging/latency_trace.h"
#include "platform/logging/logging.h"

#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dbus/dbus.h>
#include <plist/plist.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace brevane {
namespace {

constexpr int kMaxDepth = 32;

QString takeString(char *raw)
{
    const QString text = raw ? QString::fromUtf8(raw) : QString();
    std::free(raw);
    return text;
}

// `malformed` is set for a record no writer of the format makes, which is then passed over whole.
std::optional<QVariant> toVariant(plist_t node, int depth, bool &malformed)
{
    if (!node || depth > kMaxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        if (!iter)
            return std::nullopt;
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            const QString name = takeString(key);
            if (std::optional<QVariant> converted = toVariant(value, depth + 1, malformed))
                map.insert(name, *converted);
        }
        std::free(iter);
        return map;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i) {
            if (std::optional<QVariant> converted =
                    toVariant(plist_array_get_item(node, i), depth + 1, malformed))
                list.append(*converted);
        }
        return list;
    }
    case PLIST_STRING: {
        // Read by pointer and length: libplist's copying accessor aborts the process on a string with
        // a NUL inside (an XML <string> may hold one), and such a string is no text anyway.
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        if (!text || std::strlen(text) != length) {
            malformed = true;
            return std::nullopt;
        }
        // A notification shows a few lines: a huge string is read only to the bound.
        return QVariant(MessageText::fromUtf8(QByteArrayView(text, qsizetype(length))));
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(qulonglong(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    default:
        return QVariant(); // data, dates and the rest: present, but nothing the mirror reads
    }
}

quint64 bigEndian(const char *data, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

// libplist hands out a dictionary key by copying it, and aborts the process when the key's text holds
// a NUL (its length and its C string then disagree). The binary format can declare such a string (the
// XML reader cuts a key at a NUL), so a binary list with a NUL in any string is refused before
// libplist reads it; no writer of the format makes one. What libplist itself refuses (a cut table, an
// offset out of range) is left to it.
bool binaryStringHoldsNul(QByteArrayView bytes)
{
    constexpr qsizetype kTrailer = 32;
    if (!bytes.startsWith("bplist00") || bytes.size() < 8 + kTrailer)
        return false;
    const char *trailer = bytes.data() + bytes.size() - kTrailer;
    const int offsetSize = static_cast<unsigned char>(trailer[6]);
    const quint64 objects = bigEndian(trailer + 8, 8);
    const quint64 table = bigEndian(trailer + 24, 8);
    const quint64 end = quint64(bytes.size() - kTrailer);
    if (offsetSize < 1 || offsetSize > 8 || table > end || objects > (end - table) / quint64(offsetSize))
        return false;
    // Offsets may point at one long string many times over: past this much scanning the list is
    // refused rather than read.
    qint64 budget = 16 * bytes.size();
    for (quint64 i = 0; i < objects; ++i) {
        const quint64 at = bigEndian(bytes.data() + table + i * quint64(offsetSize), offsetSize);
        if (at >= end)
            continue;
        const int marker = static_cast<unsigned char>(bytes.at(qsizetype(at)));
        const int type = marker >> 4;
        if (type != 0x5 && type != 0x6 && type != 0x7) // ASCII, UTF-16 and UTF-8 strings
            continue;
        quint64 length = marker & 0xF;
        quint64 start = at + 1;
        if (length == 0xF) {
            if (start >= end)
                continue;
            const int lengthMarker = static_cast<unsigned char>(bytes.at(qsizetype(start)));
            const int lengthBytes = 1 << (lengthMarker & 0xF);
            if ((lengthMarker >> 4) != 0x1 || lengthBytes > 8 || start + 1 + quint64(lengthBytes) > end)
                continue;
            length = bigEndian(bytes.data() + start + 1, lengthBytes);
            start += 1 + quint64(lengthBytes);
        }
        const quint64 unit = type == 0x6 ? 2 : 1;
        if (length > (end - start) / unit)
            continue;
        budget -= qint64(length * unit);
        if (budget < 0)
            return true;
        for (quint64 offset = start; offset < start + length * unit; offset += unit) {
            if (bytes.at(qsizetype(offset)) == 0 && (unit == 1 || bytes.at(qsizetype(offset + 1)) == 0))
                return true;
        }
    }
    return false;
}

// Reads a string argument; the iterator must be on one.
QString stringArgument(DBusMessageIter &iter)
{
    if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRING)
        return {};
    const char *value = nullptr;
    dbus_message_iter_get_basic(&iter, &value);
    // Any program on the bus may send a body of many megabytes; a card shows a few lines.
    return MessageText::fromUtf8(QByteArrayView(value, value ? qsizetype(std::strlen(value)) : 0));
}

// The "desktop-entry" hint of a Notify call's a{sv} argument.
QString desktopEntryHint(DBusMessageIter &hints)
{
    if (dbus_message_iter_get_arg_type(&hints) != DBUS_TYPE_ARRAY)
        return {};
    DBusMessageIter entries;
    dbus_message_iter_recurse(&hints, &entries);
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        if (stringArgument(entry) == QLatin1String("desktop-entry") && dbus_message_iter_next(&entry)
            && dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
            DBusMessageIter variant;
            dbus_message_iter_recurse(&entry, &variant);
            return stringArgument(variant);
        }
        dbus_message_iter_next(&entries);
    }
    return {};
}

class BusStream final : public NotificationStream
{
public:
    BusStream(DBusConnection *connection, int wake, NotificationRecords::Handler handler)
        : m_connection(connection)
        , m_wake(wake)
        , m_handler(std::move(handler))
        , m_reader([this] {
            pthread_setname_np(pthread_self(), "com.brevane.not");
            read();
        })
    { }
    ~BusStream() override
    {
        const uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
        m_reader.join();
        dbus_connection_close(m_connection);
        dbus_connection_unref(m_connection);
        ::close(m_wake);
    }
    Q_DISABLE_COPY_MOVE(BusStream)

private:
    void read()
    {
        int fd = -1;
        if (!dbus_connection_get_unix_fd(m_connection, &fd))
            return;
        for (;;) {
            while (DBusMessage *message = dbus_connection_pop_message(m_connection)) {
                handle(message);
                dbus_message_unref(message);
            }
            if (!dbus_connection_get_is_connected(m_connection))
                return;
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents != 0)
                return;
            dbus_connection_read_write(m_connection, 0);
        }
    }

    void handle(DBusMessage *message)
    {
        if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
            noteServerID(message);
            return;
        }
        if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL
            || !dbus_message_is_method_call(message, "org.freedesktop.Notifications", "Notify"))
            return;
        LatencyTrace::mark("mirror: Notify read from the bus");
        DBusMessageIter args;
        if (!dbus_message_iter_init(message, &args))
            return;
        const QString appName = stringArgument(args);
        dbus_uint32_t replacesID = 0;
        QString summary;
        QString body;
        QString desktopEntry;
        // app_name, replaces_id, app_icon, summary, body, actions, hints, timeout
        for (int index = 1; dbus_message_iter_next(&args); ++index) {
            if (index == 1 && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_UINT32)
                dbus_message_iter_get_basic(&args, &replacesID);
            else if (index == 3)
                summary = stringArgument(args);
            else if (index == 4)
                body = stringArgument(args);
            else if (index == 6)
                desktopEntry = desktopEntryHint(args);
        }
        // An update in place (replaces_id) keeps the record id of the notification it updates, so
        // the mirror can tell it from a new one.
        const auto updated =
            replacesID != 0 ? m_recordOfServerID.constFind(replacesID) : m_recordOfServerID.cend();
        const qint64 recordID = updated != m_recordOfServerID.cend() ? *updated : ++m_count;
        if (const char *sender = dbus_message_get_sender(message)) {
            if (m_callsAwaitingID.size() >= kRemembered)
                m_callsAwaitingID.clear();
            m_callsAwaitingID.insert({QByteArray(sender), dbus_message_get_serial(message)}, recordID);
        }
        const std::optional<MirroredNotification> notification = StreamNotification::make(
            recordID, appName, desktopEntry, summary, body, QDateTime::currentDateTimeUtc());
        if (notification)
            m_handler(*notification);
    }

    // The notification server's answer to a Notify call: the id it gave the notification, which a
    // later update names as its replaces_id.
    void noteServerID(DBusMessage *reply)
    {
        const char *destination = dbus_message_get_destination(reply);
        if (!destination)
            return;
        const auto call =
            m_callsAwaitingID.constFind({QByteArray(destination), dbus_message_get_reply_serial(reply)});
        if (call == m_callsAwaitingID.cend())
            return;
        const qint64 recordID = *call;
        m_callsAwaitingID.erase(call);
        DBusMessageIter args;
        if (!dbus_message_iter_init(reply, &args)
            || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32)
            return;
        dbus_uint32_t serverID = 0;
        dbus_message_iter_get_basic(&args, &serverID);
        if (m_recordOfServerID.size() >= kRemembered)
            m_recordOfServerID.clear();
        m_recordOfServerID.insert(serverID, recordID);
    }

    // Far more notifications than stay on a desktop at once; past it the memory starts again, and an
    // update of a notification from before then counts as a new one.
    static constexpr qsizetype kRemembered = 4096;

    DBusConnection *m_connection;
    int m_wake;
    NotificationRecords::Handler m_handler;
    qint64 m_count = 0;
    // Reader thread only.
    QHash<QPair<QByteArray, dbus_uint32_t>, qint64> m_callsAwaitingID;
    QHash<dbus_uint32_t, qint64> m_recordOfServerID;
    std::thread m_reader;
};

class SessionBusRecords final : public NotificationRecords
{
public:
    std::unique_ptr<NotificationStream> follow(Handler handler) override
    {
        DBusError error;
        dbus_error_init(&error);
        DBusConnection *connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        if (!connection) {
            qCWarning(lcMessages, "Brevane notification mirror: no session bus (%s)", error.message);
            dbus_error_free(&error);
            return nullptr;
        }
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
        DBusMessage *call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
        // The answers too: they carry the id an update in place refers to. A return names no
        // interface, so every one is seen; all but the answers to Notify are dropped at once.
        const char *ruleList[] = {
            "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
            "type='method_return'"};
        const char **rules = ruleList;
        const dbus_uint32_t flags = 0;
        dbus_message_append_args(
            call, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &rules, 2, DBUS_TYPE_UINT32, &flags, DBUS_TYPE_INVALID);
        DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection, call, 5000, &error);
        dbus_message_unref(call);
        if (!reply) {
            qCWarning(lcMessages, "Brevane notification mirror: the session bus refused a monitor (%s)",
                error.message);
            dbus_error_free(&error);
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
            return nullptr;
        }
        dbus_message_unref(reply);
        const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake < 0) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
            return nullptr;
        }
        return std::make_unique<BusStream>(connection, wake, std::move(handler));
    }
};

} // namespace

std::optional<QVariant> NotificationRecords::decodePropertyList(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max() || binaryStringHoldsNul(bytes))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    bool malformed = false;
    std::optional<QVariant> value = toVariant(root, 0, malformed);
    plist_free(root);
    if (malformed)
        return std::nullopt;
    return value;
}

std::unique_ptr<NotificationRecords> makeSessionBusNotificationRecords()
{
    return std::make_unique<SessionBusRecords>();
}

} // namespace brevane
