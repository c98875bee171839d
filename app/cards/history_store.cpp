#include "app/cards/history_store.h"

#include "app/base/keychain.h"
#include "core/cards/activity_item.h"
#include "core/cards/sealed_box.h"
#include "platform/crypto/secure_random.h"
#include "platform/files/atomic_file.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"

#include <QFile>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace brevane {

namespace {

void logLine(const QString &line)
{
    qCWarning(lcCards).noquote() << line;
}

const QString kNoKeyLine =
    QStringLiteral("Brevane history: no Keychain key, so history stays in memory this run");

HistoryStore::Key keyFrom(const Keychain::ReadResult &result)
{
    using Key = HistoryStore::Key;
    using State = Key::State;
    switch (result.kind) {
    case Keychain::ReadResult::Kind::missing:
        return {State::absent, {}};
    case Keychain::ReadResult::Kind::failed:
        // Data that is not text cannot be a key of ours; any other refusal says
        // nothing about the key, and replacing it would lose the history for good.
        if (result.status == SecretStatus::decodeError)
            return {State::absent, {}};
        return {State::unavailable, {}};
    case Keychain::ReadResult::Kind::found:
        break;
    }
    // Standard base64 of 32 bytes; anything else is not a key of ours.
    const bool ascii =
        std::all_of(result.text.cbegin(), result.text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    const auto decoded =
        QByteArray::fromBase64Encoding(result.text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!ascii || !decoded || decoded.decoded.size() != SealedBox::kKeySize)
        return {State::absent, {}};
    return {State::usable, decoded.decoded};
}

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QList<HistoryEntry>> openSealed(const QByteArray &bytes, const QByteArray &key)
{
    const std::optional<QByteArray> plain = SealedBox::open(bytes, key);
    if (!plain)
        return std::nullopt;
    return decodeHistory(*plain);
}

} // namespace

HistoryStore::HistoryStore(Scheduler &scheduler, Keychain &keychain, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_keychain(keychain)
    , m_url(Paths::applicationSupport() + QStringLiteral("/history.json"))
{
    load();
}

HistoryStore::~HistoryStore() = default;

QVariantList HistoryStore::entryList() const
{
    QVariantList list;
    list.reserve(m_entries.size());
    for (const HistoryEntry &entry : m_entries) {
        QVariantMap map {
            {QStringLiteral("id"), entry.id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("date"), entry.date},
            {QStringLiteral("symbol"), entry.symbol},
            {QStringLiteral("title"), entry.title},
            {QStringLiteral("held"), entry.held},
        };
        if (entry.message)
            map.insert(QStringLiteral("message"), *entry.message);
        list.append(map);
    }
    return list;
}

// The file is read at once but opened only when the key comes: the keyring may
// be slow, locked or gone, and the launch does not wait for it.
void HistoryStore::load()
{
    m_loadedBytes = readFile(m_url);
    if (m_loadedBytes)
        askForKey();
}

void HistoryStore::askForKey()
{
    if (m_askingForKey || m_storingKey)
        return;
    m_askingForKey = true;
    m_keychain.read(kKeyAccount,
        [store = QPointer<HistoryStore>(this), generation = m_keyGeneration](
            const Keychain::ReadResult &result) {
            if (!store || store->m_keyGeneration != generation)
                return;
            store->m_askingForKey = false;
            store->keyKnown(keyFrom(result), KeyWait::no);
        });
}

// What the keyring said of the key, taken in: it opens the file read at launch
// and runs the save that waited for it.
void HistoryStore::keyKnown(const Key &key, KeyWait wait)
{
    if (key.state == Key::State::usable)
        m_key = key.bytes;
    if (m_loadedBytes)
        openLoaded(*std::exchange(m_loadedBytes, std::nullopt), key);
    if (std::exchange(m_saveWanted, false))
        saveWith(key, wait);
}

void HistoryStore::openLoaded(const QByteArray &bytes, const Key &key)
{
    if (key.state == Key::State::usable) {
        if (std::optional<QList<HistoryEntry>> entries = openSealed(bytes, key.bytes)) {
            mergeOlder(*entries);
            return;
        }
    }
    if (std::optional<QList<HistoryEntry>> entries = decodeHistory(bytes)) {
        // A file from before the history was sealed: seal it now.
        mergeOlder(*entries);
        m_saveWanted = true;
        return;
    }
    // Most likely sealed under a key the keyring would not give out just now.
    // Starting over here would overwrite it at the next save, so it is kept
    // and read again once the key can be had.
    if (key.state == Key::State::unavailable)
        m_fileKeptAtLoad = true;
}

void HistoryStore::setEntries(QList<HistoryEntry> entries)
{
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    Q_EMIT entriesChanged();
}

void HistoryStore::cancelSave()
{
    if (m_saveWork)
        m_saveWork->cancel();
    m_saveWork.reset();
}

void HistoryStore::record(const ActivityItem &card, bool held)
{
    const QDateTime now = m_scheduler.now();
    m_entries.prepend(HistoryEntry::fromCard(card, held, QUuid::createUuid(), now));
    while (m_entries.size() > kLimit)
        m_entries.removeLast();
    Q_EMIT entriesChanged();

    // A burst costs one save a second after its last card, but a stream that
    // never pauses for a second must not keep every card in memory only.
    if (!m_firstUnsaved)
        m_firstUnsaved = now;
    const double waited = double(m_firstUnsaved->msecsTo(now)) / 1000.0;
    const double delay = std::clamp(kLongestSaveWait - waited, 0.0, kSaveDelay);
    cancelSave();
    m_saveWork = m_scheduler.schedule(delay, [store = QPointer<HistoryStore>(this)] {
        if (store)
            store->save();
    });
}

void HistoryStore::mergeOlder(const QList<HistoryEntry> &older)
{
    // What was recorded since launch is newer than anything in the file.
    QList<HistoryEntry> merged = m_entries;
    QSet<QUuid> ids;
    for (const HistoryEntry &entry : m_entries)
        ids.insert(entry.id);
    for (const HistoryEntry &entry : older) {
        if (merged.size() >= kLimit)
            break;
        if (!ids.contains(entry.id))
            merged.append(entry);
    }
    setEntries(std::move(merged));
}

void HistoryStore::mergeFileKeptAtLoad(const std::optional<QByteArray> &key)
{
    m_fileKeptAtLoad = false;
    if (!key)
        return; // no key to open it with: it is lost either way, as at launch
    const std::optional<QByteArray> bytes = readFile(m_url);
    if (!bytes)
        return;
    if (const std::optional<QList<HistoryEntry>> older = openSealed(*bytes, *key))
        mergeOlder(*older);
}

void HistoryStore::save()
{
    saveEntries(KeyWait::no);
}

void HistoryStore::saveEntries(KeyWait wait)
{
    // Whatever comes of this attempt, the next record starts a new wait: a
    // save that failed is tried again by the next one, not at every card.
    m_firstUnsaved.reset();
    if (m_key) {
        write(*m_key);
        return;
    }
    if (wait == KeyWait::yes) {
        // Only the last save before quitting waits for the keyring (a bounded
        // time): what it holds would otherwise be lost. A delete of the key still
        // queued goes first, or the entries would be sealed under a key about to go;
        // a queue held up (by an unlock prompt) past the bound gives up this save.
        if (keyPending() && !m_keychain.waitForQueue(kQuitKeyringWait)) {
            logLine(
                QStringLiteral("Brevane history: the keyring did not answer in time (an unlock prompt may "
                               "be waiting); the cards since the last save are not kept"));
            return;
        }
        ++m_keyGeneration;
        m_askingForKey = m_storingKey = false;
        m_saveWanted = true;
        keyKnown(keyFrom(m_keychain.read(kKeyAccount)), KeyWait::yes);
        return;
    }
    m_saveWanted = true;
    askForKey();
}

void HistoryStore::saveWith(const Key &key, KeyWait wait)
{
    if (key.state == Key::State::unavailable) {
        logLine(kNoKeyLine);
        return;
    }
    if (m_fileKeptAtLoad)
        mergeFileKeptAtLoad(
            key.state == Key::State::usable ? std::optional<QByteArray>(key.bytes) : std::nullopt);
    if (key.state == Key::State::usable) {
        write(key.bytes);
        return;
    }

    const std::optional<QByteArray> fresh = SecureRandom::bytes(SealedBox::kKeySize);
    if (!fresh) {
        logLine(QStringLiteral("Brevane history: save failed: the system's random generator failed"));
        return;
    }
    const QString text = QString::fromLatin1(fresh->toBase64());
    if (wait == KeyWait::yes) {
        if (!m_keychain.save(text, kKeyAccount)) {
            logLine(kNoKeyLine);
            return;
        }
        m_key = *fresh;
        write(*fresh);
        return;
    }
    m_storingKey = true;
    m_keychain.save(text, kKeyAccount,
        [store = QPointer<HistoryStore>(this), generation = m_keyGeneration, key = *fresh](bool saved) {
            if (!store || store->m_keyGeneration != generation)
                return;
            store->m_storingKey = false;
            // The saves that came meanwhile were held for the key: this write covers
            // them; without a key they wait for the next record.
            store->m_saveWanted = false;
            if (!saved) {
                logLine(kNoKeyLine);
                return;
            }
            store->m_key = key;
            store->write(key);
        });
}

void HistoryStore::write(const QByteArray &key)
{
    const std::optional<QByteArray> nonce = SecureRandom::bytes(SealedBox::kNonceSize);
    if (!nonce) {
        logLine(QStringLiteral("Brevane history: save failed: the system's random generator failed"));
        return;
    }
    const std::optional<QByteArray> sealed = SealedBox::seal(encodeHistory(m_entries), key, *nonce);
    if (!sealed) {
        logLine(QStringLiteral("Brevane history: save failed: encryption failed"));
        return;
    }
    // The folder is Brevane's own and holds nothing anyone else should list.
    if (const auto error = AtomicFile::write(m_url, *sealed, AtomicFile::FolderMode::makePrivate))
        logLine(QStringLiteral("Brevane history: save failed: ") + error->description());
}

void HistoryStore::clear()
{
    const bool changed = !m_entries.isEmpty();
    m_entries.clear();
    cancelSave();
    m_firstUnsaved.reset();
    m_fileKeptAtLoad = false;
    m_loadedBytes.reset();
    m_saveWanted = false;
    // Answers still on their way belong to the history just forgotten.
    ++m_keyGeneration;
    m_askingForKey = false;
    m_key.reset();
    // Through the keychain's queue, after any save of the key still waiting there;
    // a save meanwhile asks for a key once the old one is gone.
    m_storingKey = true;
    m_keychain.save(
        QString(), kKeyAccount, [store = QPointer<HistoryStore>(this), generation = m_keyGeneration](bool) {
            if (!store || store->m_keyGeneration != generation)
                return;
            store->m_storingKey = false;
            if (store->m_saveWanted)
                store->askForKey();
        });
    if (::unlink(QFile::encodeName(m_url).constData()) != 0) {
        const int code = errno;
        if (code != ENOENT)
            logLine(QStringLiteral("Brevane history: delete failed: ") + qt_error_string(code));
    }
    if (changed)
        Q_EMIT entriesChanged();
}

void HistoryStore::clearList()
{
    setEntries({});
    cancelSave();
    // The person asked for an empty list: the file kept at launch goes with it.
    m_fileKeptAtLoad = false;
    save();
}

void HistoryStore::flush()
{
    if (!m_saveWork)
        return;
    cancelSave();
    saveEntries(KeyWait::yes);
}

} // namespace brevane
