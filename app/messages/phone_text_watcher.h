#pragma once

#include "app/messages/vip_store.h"
#include "app/messages/vip_suggestion.h"
#include "core/cards/self_echo_filter.h"
#include "core/cards/vip_entry.h"
#include "core/messages/cross_path_echoes.h"
#include "core/messages/mirrored_notification.h"
#include "core/messages/notification_mirror_policy.h"
#include "core/messages/phone_thread_cursor.h"
#include "platform/phone/phone_link.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class Scheduler;
class ScheduledWork;
class SerialQueue;

// The phone's side of the Messages watcher: turns what the phone link relays
// into the same events the database watcher reports (a VIP text, a code, an
// urgent text), by the same routing rules, and the phone's app notifications
// into mirror decisions. Only news is reported: what the phone held when the
// link connected, and any replay after a reconnect, is history (each thread
// remembers the newest date it has seen, in a file kept across restarts). Sent
// texts are never carded; they go to the sent-text observers (replies waiting
// for the phone's word, the setup guide's test page).
//
// Owned by the messages feature; lives on the main thread, where the link
// delivers. The thread file is written on its own serial queue.
class PhoneTextWatcher
{
public:
    struct Callbacks
    {
        // A VIP text: name, text, the sender's address, photo path, the conversation to answer in.
        std::function<void(const QString &, const QString &, const QString &, const std::optional<QString> &,
            const QString &)>
            onNew;
        // A code and the sender's address.
        std::function<void(const QString &, const QString &)> onOTP;
        // The sender's address and the text of an urgent text from a non-VIP.
        std::function<void(const QString &, const QString &)> onUrgent;
        // A phone notification the mirror rules surface, and the phone's app name.
        std::function<void(const MirroredNotification &, const NotificationMirrorPolicy::Decision &)>
            onMirrored;
        // The link's daemon or its phones changed.
        std::function<void()> onLinkChanged;
        // The phone relayed a notification (notificationsSeen() grew).
        std::function<void()> onNotificationSeen;
    };

    using SentObserver = std::function<void(const QString &deviceID, const PhoneMessage &message)>;

    // `link` and the scheduler outlive the watcher; `threadsFile` holds the
    // threads' newest dates.
    PhoneTextWatcher(PhoneLink &link, Scheduler &scheduler, std::unique_ptr<SerialQueue> queue,
        QString threadsFile, Callbacks callbacks);
    ~PhoneTextWatcher();
    Q_DISABLE_COPY_MOVE(PhoneTextWatcher)

    // Installs the link's handlers and starts the link.
    void start();

    // The VIP list texts are classified against (the shell passes the saved list).
    void setContacts(const QList<VIPContact> &contacts);
    // The mirror's VIP names (cleaned); empty while the mirror is off.
    void setMirrorNames(const QStringList &names, bool mirrorOn);

    // Every sent text the phone reports that is news, in order.
    void addSentObserver(const void *owner, SentObserver observer);
    void removeSentObserver(const void *owner);

    [[nodiscard]] PhoneLink &link() { return m_link; }
    // The people of the phone's one-to-one conversations, by the number of
    // their texts (sent and received) the phone relayed since the start, dated
    // within the last `days` before `now`; most first.
    [[nodiscard]] QList<VIPSuggestion> correspondents(int days, const QDateTime &now) const;
    // Whether a phone relays its notifications through the link now (the link's
    // daemon then posts copies of them on the desktop, which the desktop mirror
    // leaves to this watcher).
    [[nodiscard]] bool carriesNotifications() const;
    // How many notifications the phone relayed since the watcher started.
    [[nodiscard]] qint64 notificationsSeen() const { return m_notificationsSeen; }

    // Waits until the thread file writes queued so far are done.
    void waitForWritesForTesting();

private:
    void connected(const QString &deviceID, const QList<PhoneMessage> &held);
    void message(const QString &deviceID, const PhoneMessage &message);
    void notification(const PhoneNotification &notification);
    void notificationRemoved(const QString &deviceID, const QString &id);
    void received(const QString &deviceID, const PhoneMessage &message);
    void tally(const QString &deviceID, const PhoneMessage &message);
    PhoneThreadCursor &cursorFor(const QString &deviceID);
    void scheduleSave();
    void save();

    PhoneLink &m_link;
    Scheduler &m_scheduler;
    std::unique_ptr<SerialQueue> m_queue;
    QString m_threadsFile;
    Callbacks m_callbacks;
    QList<VIPContact> m_contacts;
    QList<VIPEntry> m_vipEntries;
    QStringList m_mirrorNames;
    bool m_mirrorOn = false;
    QHash<QString, PhoneThreadCursor> m_cursors;
    // When each phone's link came up, by our clock.
    QHash<QString, QDateTime> m_connectedAt;
    SelfEchoFilter m_selfEchoes {2.0};
    CrossPathEchoes m_crossPath;
    QList<std::pair<const void *, SentObserver>> m_sentObservers;
    // What each phone notification (device and id) said last, as a hash of its
    // app, title and text: an update that changes nothing is not news.
    QHash<QString, size_t> m_notificationContent;
    std::unique_ptr<ScheduledWork> m_pendingSave;
    qint64 m_notificationsSeen = 0;
    // The lines about single texts written in the minute that started at m_logMinute, and those
    // left out.
    [[nodiscard]] bool mayLog();
    QDateTime m_logMinute;
    int m_logged = 0;
    qint64 m_unlogged = 0;
    // Per one-to-one thread (device and thread id): the other person's address
    // and the dates of the texts seen (a replayed text counts once).
    // Only the 2,000 threads with the newest texts are kept: a phone that sends texts in a hundred
    // thousand threads must not grow the memory with each one.
    struct Tally
    {
        QString address;
        QSet<qint64> dates;
        qint64 newest = 0;
    };
    QHash<std::pair<QString, qint64>, Tally> m_tallies;
};

} // namespace brevane
