#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtGlobal>

#include <utility>

namespace brevane {

// Held (a SessionBusLock) by every test that puts a stand-in for the daemon on the harness's shared
// session bus: one such test at a time.
inline const QString kKdeConnectLock = QStringLiteral("com.brevane.test.KdeConnectLock");

// A stand-in for KDE Connect's daemon on a bus, speaking the daemon's
// interfaces with exactly the signatures of the version Debian ships and
// behaving as that daemon does with a phone: one paired phone ("standin1"),
// its conversations, its notifications, and every reply call recorded. The
// test emits texts and notifications on command. The SMS interface sits on the
// device's own path, or on its "/sms" child as later daemons put it.
//
// What the real daemon does, and so this one:
// - It holds the conversations it has seen since the phone connected (what
//   activeConversations() answers); when the phone goes (and the daemon
//   restarts) it holds none. requestConversation() has the phone send a
//   conversation: the daemon holds it and says so (conversationCreated,
//   conversationLoaded). replyToConversation() for a conversation it does not
//   hold succeeds and sends nothing.
// - A notification's update fills its object anew and emits `ready` on the
//   object; notificationUpdated is never emitted.
// - Every notification of the phone that is not silent is posted again as a
//   desktop notification (Notify on the session bus: app name "KDE Connect",
//   the phone app's name as summary, "title: text" as body).
//
// Registers `org.kde.kdeconnect` on `connection` (a connection of the
// stand-in's own); the client under test uses another. Main thread.
class KdeConnectStandIn final : public QDBusVirtualObject
{
    Q_OBJECT

public:
    static constexpr char kDeviceID[] = "standin1";
    // The message struct of the conversations interface.
    static constexpr char kMessageSignature[] = "(isa(s)xiixixa(xsss))";

    struct Text
    {
        int event = 1;
        QString body;
        QStringList addresses;
        qint64 date = 0;
        int type = 1;
        bool read = false;
        qint64 threadID = 0;
        qint32 uID = 0;
        qint64 subID = -1;
    };

    struct Reply
    {
        // replyToConversation: the thread; sendWithoutConversation: -1 and the addresses.
        qint64 threadID = -1;
        QStringList addresses;
        QString text;
        // The D-Bus signature of the call's arguments, as it arrived.
        QString signature;
    };

    explicit KdeConnectStandIn(QDBusConnection connection, bool smsOnChildPath = false);
    // The phone's id as the daemon names it (a phone picks its own).
    void setDeviceID(const QString &id) { m_deviceID = id; }
    ~KdeConnectStandIn() override;
    Q_DISABLE_COPY_MOVE(KdeConnectStandIn)

    // Takes the daemon's name and objects; false when the bus refused either.
    [[nodiscard]] bool start();
    // Gives them up, as a daemon that ends.
    void stop();
    // A busy daemon: the device lists asked for wait until answerDeviceLists(), which answers them
    // as they were when asked (even once the daemon has stopped, as a connection still open does).
    void holdDeviceLists() { m_holdingDeviceLists = true; }
    void answerDeviceLists();

    // The phone's state; each change is signalled as the daemon does.
    void setReachable(bool reachable);
    void setPaired(bool paired);
    // The newest text of each thread, which the phone holds and the daemon
    // learnt when the phone connected (what activeConversations() answers).
    void hold(const QList<Text> &newest);

    // A text the phone relays: held, and conversationUpdated (or
    // conversationCreated) with it.
    void emitText(const Text &text, bool created = false);
    // Posts a notification (its object appears, then notificationPosted), or
    // updates the one with that id (its object is filled anew, then `ready`);
    // either way a desktop notification of it unless it is silent.
    void postNotification(const QString &publicID, const QVariantMap &properties);
    // The phone took the notification back: notificationRemoved.
    void removeNotification(const QString &publicID);

    [[nodiscard]] const QList<Reply> &replies() const { return m_replies; }
    // Replies the daemon took for a conversation it did not hold, and sent nowhere.
    [[nodiscard]] int droppedReplies() const { return m_droppedReplies; }
    // The conversations asked for with requestConversation(), in order.
    [[nodiscard]] const QList<qint64> &requested() const { return m_requested; }
    // How many method calls each member got ("devices", "activeConversations", ...) from the
    // connection with that unique name (other clients on the bus are not counted there).
    [[nodiscard]] QMap<QString, int> callsFrom(const QString &uniqueName) const
    {
        return m_calls.value(uniqueName);
    }
    // The same, by the unique name of each connection that called.
    [[nodiscard]] const QMap<QString, QMap<QString, int>> &calls() const { return m_calls; }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    void signal(
        const QString &path, const QString &interface, const QString &name, const QVariantList &arguments);
    void postOnDesktop(const QString &publicID, const QVariantMap &properties);
    void forgetConversations() { m_cached.clear(); }
    [[nodiscard]] QString devicePath() const;
    [[nodiscard]] QString smsPath() const;
    [[nodiscard]] QVariantMap deviceProperties() const;

    QDBusConnection m_connection;
    QString m_deviceID = QString::fromLatin1(kDeviceID);
    bool m_smsOnChild;
    bool m_registered = false;
    bool m_holdingDeviceLists = false;
    QList<std::pair<QDBusMessage, QStringList>> m_heldDeviceLists;
    bool m_reachable = true;
    bool m_paired = true;
    // Every text the phone holds, by thread, oldest first.
    QMap<qint64, QList<Text>> m_phone;
    // The threads the daemon holds now.
    QSet<qint64> m_cached;
    QMap<QString, QVariantMap> m_notifications;
    // The desktop notification server's id of each notification's copy.
    QMap<QString, uint> m_desktopIDs;
    QList<Reply> m_replies;
    int m_droppedReplies = 0;
    QList<qint64> m_requested;
    QMap<QString, QMap<QString, int>> m_calls;
};

} // namespace brevane
