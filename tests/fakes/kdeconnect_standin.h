#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtGlobal>

namespace brevane {

// Held (a SessionBusLock) by every test that puts a stand-in for the daemon on the harness's shared
// session bus: one such test at a time.
inline const QString kKdeConnectLock = QStringLiteral("com.brevane.test.KdeConnectLock");

// A stand-in for KDE Connect's daemon on a bus, speaking the daemon's
// interfaces with exactly the signatures of the version Debian ships: one
// paired phone ("standin1"), its conversations (the newest text of each thread
// held from the start), its notifications, and every reply call recorded. The
// test emits texts and notifications on command. The SMS interface sits on the
// device's own path, or on its "/sms" child as later daemons put it.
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
    ~KdeConnectStandIn() override;
    Q_DISABLE_COPY_MOVE(KdeConnectStandIn)

    // Takes the daemon's name and objects; false when the bus refused either.
    [[nodiscard]] bool start();
    // Gives them up, as a daemon that ends.
    void stop();

    // The phone's state; each change is signalled as the daemon does.
    void setReachable(bool reachable);
    void setPaired(bool paired);
    // What activeConversations() answers: the newest text of each thread.
    void hold(const QList<Text> &newest) { m_held = newest; }

    // conversationUpdated (or conversationCreated) with one text.
    void emitText(const Text &text, bool created = false);
    // Posts a notification: its object appears, then notificationPosted.
    void postNotification(const QString &publicID, const QVariantMap &properties);

    [[nodiscard]] const QList<Reply> &replies() const { return m_replies; }
    // How many method calls each member got ("devices", "activeConversations", ...) from the
    // connection with that unique name (other clients on the bus are not counted there).
    [[nodiscard]] QMap<QString, int> callsFrom(const QString &uniqueName) const
    {
        return m_calls.value(uniqueName);
    }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    void signal(
        const QString &path, const QString &interface, const QString &name, const QVariantList &arguments);
    [[nodiscard]] QString devicePath() const;
    [[nodiscard]] QString smsPath() const;
    [[nodiscard]] QVariantMap deviceProperties() const;

    QDBusConnection m_connection;
    bool m_smsOnChild;
    bool m_registered = false;
    bool m_reachable = true;
    bool m_paired = true;
    QList<Text> m_held;
    QMap<QString, QVariantMap> m_notifications;
    QList<Reply> m_replies;
    QMap<QString, QMap<QString, int>> m_calls;
};

} // namespace brevane
