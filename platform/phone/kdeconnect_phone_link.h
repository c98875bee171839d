#pragma once

#include "platform/phone/phone_link.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThread>

#include <memory>

class QDBusArgument;
class QDBusMessage;

namespace brevane {

class KdeConnectPhoneLink;

// Receives the conversations' signals on a thread of its own, so that a
// burst of history (a phone replays its conversations when it connects)
// neither queues a thousand events on the main thread nor parses there: the
// texts reach the link in batches. Made and owned by the link.
class KdeConnectConversationListener final : public QObject
{
    Q_OBJECT

public:
    explicit KdeConnectConversationListener(KdeConnectPhoneLink &link);

public Q_SLOTS:
    void onConversationSignal(const QDBusMessage &message);

private:
    KdeConnectPhoneLink &m_link;
};
// KDE Connect's daemon on a session bus: finds paired, reachable phones,
// follows the daemon starting and ending (its bus name), phones coming and
// going and their plugins, and relays their texts and notifications. Every
// call is asynchronous; the daemon is never started by this client (it is the
// desktop's to start). Made and used on the main thread; the conversations'
// signals alone are received on a thread of its own, started with the first
// phone followed.
class KdeConnectPhoneLink final : public QObject, public PhoneLink
{
    Q_OBJECT

public:
    static constexpr char kService[] = "org.kde.kdeconnect";
    // The name of the session bus connection the application's link has to itself; closed with the link.
    static constexpr char kOwnConnection[] = "com.brevane.phonelink";
    static constexpr char kDaemonPath[] = "/modules/kdeconnect";

    explicit KdeConnectPhoneLink(QDBusConnection bus, QObject *parent = nullptr);
    ~KdeConnectPhoneLink() override;
    Q_DISABLE_COPY_MOVE(KdeConnectPhoneLink)

    void setHandlers(Handlers handlers) override;
    void start() override;
    [[nodiscard]] bool daemonPresent() const override { return m_present; }
    [[nodiscard]] QList<PhoneDevice> devices() const override;
    void replyToConversation(
        const QString &deviceID, qint64 threadID, const QString &text, SendDone done) override;
    void sendWithoutConversation(
        const QString &deviceID, const QString &address, const QString &text, SendDone done) override;
    void loadConversation(const QString &deviceID, qint64 threadID, Loaded loaded) override;

    // One message of the conversations interface (a variant's struct); none
    // when it is not the struct the daemon sends.
    [[nodiscard]] static std::optional<PhoneMessage> parseMessage(const QDBusArgument &argument);

    // From the listener's thread: one text, handed on with the texts that came with it.
    void enqueueText(const QString &deviceID, const PhoneMessage &message);

    // The longest the main thread hands texts on before its loop runs again.
    static constexpr qint64 kSliceMs = 20;
    // Texts come from the listener's thread and wait for the main thread.
    [[nodiscard]] qsizetype waitingTextsForTesting();

private Q_SLOTS:
    void onTopologySignal(const QDBusMessage &message);
    void onNotificationSignal(const QDBusMessage &message);
    // An update of a notification: the daemon fills its object anew and says so on the object.
    void onNotificationReady(const QDBusMessage &message);
    void onNotificationRemoved(const QDBusMessage &message);

private:
    struct Device
    {
        PhoneDevice info;
        bool usable = false;
        // Where the conversations interface answered (the device's own path,
        // or its "/sms" child in later daemons); empty until it did.
        QString smsPath;
        bool baselineAsked = false;
    };

    void refresh();
    void refreshDone(quint64 generation, QMap<QString, Device> found, QStringList order);
    void subscribe(const QString &id);
    void unsubscribe(const QString &id);
    void askBaseline(const QString &id, bool childPath);
    void setPresent(bool present);
    void daemonGone();
    void notifyChanged();
    void deliverTexts();
    void readNotification(const QString &deviceID, const QString &publicID);
    // Calls back (and forgets) the loads waiting for a device's conversation, or for every
    // conversation of the device when `threadID` is none.
    void finishLoads(const QString &deviceID, std::optional<qint64> threadID, bool held);
    void send(const QString &deviceID, const QString &method, const QVariantList &arguments, SendDone done);
    [[nodiscard]] QDBusMessage methodCall(
        const QString &path, const QString &interface, const QString &method) const;

    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    Handlers m_handlers;
    bool m_started = false;
    bool m_present = false;
    int m_presenceChangesTold = 0;
    bool m_toldLongID = false;
    // What the handlers were last told.
    bool m_settled = false;
    bool m_notifiedPresent = false;
    QList<PhoneDevice> m_notifiedDevices;
    // Paired devices, by id, in the daemon's order of the last refresh.
    QMap<QString, Device> m_devices;
    QStringList m_order;
    QSet<QString> m_subscribed;
    // A refresh in flight, and whether another was asked for meanwhile.
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    quint64 m_generation = 0;
    // The conversations' signals arrive on this thread; the texts wait here for the main thread.
    QThread m_listenerThread;
    std::unique_ptr<KdeConnectConversationListener> m_listener;
    // Conversations asked for before a reply, until the daemon shows one of their texts.
    struct Load
    {
        quint64 serial = 0;
        QString deviceID;
        qint64 threadID = 0;
        Loaded loaded;
    };
    QList<Load> m_loads;
    quint64 m_loadSerial = 0;
    QMutex m_textsMutex;
    QList<std::pair<QString, PhoneMessage>> m_texts;
    bool m_textsQueued = false;
};

} // namespace brevane
