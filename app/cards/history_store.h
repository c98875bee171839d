#pragma once

#include "core/cards/history_entry.h"
#include "platform/dispatch/scheduler.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

namespace brevane {

struct ActivityItem;
class Keychain;

// The short history of the cards the application showed or held back, newest
// first and at most kLimit entries, kept in an AES-256-GCM sealed file under
// the application's data folder (0700, the file 0600) with its key in the
// keyring only. The key is asked for off the main thread: the file read at
// launch is opened when it comes, and saves wait for it. Saves are debounced by kSaveDelay, but come at most
// kLongestSaveWait after the first record not yet saved, however steadily
// cards keep coming. One instance, made by the shell; main thread only.
class HistoryStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one history store")
    // The entries for views: one map per entry with "id", "date", "symbol",
    // "title", "message" (only when present) and "held".
    Q_PROPERTY(QVariantList entries READ entryList NOTIFY entriesChanged FINAL)

public:
    static inline const QString kKeyAccount = QStringLiteral("history-key");
    static constexpr qsizetype kLimit = 200;
    static constexpr double kSaveDelay = 1.0;
    static constexpr double kLongestSaveWait = 5.0;
    // How long the last save before quitting waits for the keyring's queue to reach it. The queue
    // answers in milliseconds unless an unlock prompt holds it, which may be for as long as a person
    // leaves it open; a logout must not wait for that.
    static constexpr std::chrono::milliseconds kQuitKeyringWait {5000};

    // What the keyring gave for the history key.
    struct Key
    {
        enum class State {
            usable, // 32 bytes
            absent, // no item, or one that is not a key: a new key may replace it
            unavailable, // the keyring refused to answer (locked, denied): the key may well exist
        };
        State state = State::absent;
        QByteArray bytes;
    };

    // Reads the history file at once and asks for its key. The scheduler runs the
    // debounced save and gives the date of each entry; `keychain` outlives the store.
    HistoryStore(Scheduler &scheduler, Keychain &keychain, QObject *parent = nullptr);
    ~HistoryStore() override;
    Q_DISABLE_COPY_MOVE(HistoryStore)

    [[nodiscard]] const QList<HistoryEntry> &entries() const { return m_entries; }
    [[nodiscard]] QVariantList entryList() const;
    // The history file, fixed at creation.
    [[nodiscard]] const QString &url() const { return m_url; }

    // Adds an entry for the card at the front and schedules a save.
    void record(const ActivityItem &card, bool held);
    // Writes the file now, or as soon as the keyring has answered for the key.
    void save();
    // Forgets everything: entries, the pending save, the key and the file.
    void clear();
    // Empties the list and saves the empty list at once; the key stays.
    Q_INVOKABLE void clearList();
    // Saves now when a save was scheduled since creation or the last clear or
    // flush; otherwise does nothing. For the quit: when the key is not known yet
    // it waits for the keyring (a bounded time) rather than lose the entries.
    void flush();
    // The keyring has not answered yet for the key.
    [[nodiscard]] bool keyPending() const { return m_askingForKey || m_storingKey; }

Q_SIGNALS:
    void entriesChanged();

private:
    enum class KeyWait { no, yes };

    void load();
    void askForKey();
    void keyKnown(const Key &key, KeyWait wait);
    void openLoaded(const QByteArray &bytes, const Key &key);
    void mergeOlder(const QList<HistoryEntry> &older);
    void saveEntries(KeyWait wait);
    void saveWith(const Key &key, KeyWait wait);
    void write(const QByteArray &key);
    void setEntries(QList<HistoryEntry> entries);
    void cancelSave();
    // `key` is none when the Keychain has no key at all.
    void mergeFileKeptAtLoad(const std::optional<QByteArray> &key);

    Scheduler &m_scheduler;
    Keychain &m_keychain;
    QString m_url;
    QList<HistoryEntry> m_entries;
    std::unique_ptr<ScheduledWork> m_saveWork;
    // When the oldest record not yet handed to a save was made.
    std::optional<QDateTime> m_firstUnsaved;
    // The file could not be opened at launch because the Keychain refused to
    // give its key: it is left untouched and read again before the next write.
    bool m_fileKeptAtLoad = false;
    // The file as read at launch, until the key to open it comes.
    std::optional<QByteArray> m_loadedBytes;
    // The key, once the keyring gave it or took a new one.
    std::optional<QByteArray> m_key;
    bool m_askingForKey = false;
    bool m_storingKey = false;
    // A save waits for the keyring's answer.
    bool m_saveWanted = false;
    // Moves on when answers still on their way no longer count (a clear, a
    // flush that asked for itself).
    quint64 m_keyGeneration = 0;
};

} // namespace brevane
