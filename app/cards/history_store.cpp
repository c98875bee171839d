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

// What the Keychain gave for the history key.
struct Key
{
    enum class State {
        usable, // 32 bytes
        absent, // no item, or one that is not a key: a new key may replace it
        unavailable, // the Keychain refused to answer (locked, denied): the key may well exist
    };
    State state = State::absent;
    QByteArray bytes;
};

void logLine(const QString &line)
{
    qCWarning(lcCards).noquote() << line;
}

const QString kNoKeyLine =
    QStringLiteral("Brevane history: no Keychain key, so history stays in memory this run");

Key readKey()
{
    using State = Key::State;
    const Keychain::ReadResult result = Keychain::read(HistoryStore::kKeyAccount);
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

HistoryStore::HistoryStore(Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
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

void HistoryStore::load()
{
    const std::optional<QByteArray> bytes = readFile(m_url);
    if (!bytes)
        return;
    const Key key = readKey();
    if (key.state == Key::State::usable) {
        if (std::optional<QList<HistoryEntry>> entries = openSealed(*bytes, key.bytes)) {
            setEntries(std::move(*entries));
            return;
        }
    }
    if (std::optional<QList<HistoryEntry>> entries = decodeHistory(*bytes)) {
        // A file from before the history was sealed: seal it now.
        setEntries(std::move(*entries));
        save();
        return;
    }
    // Most likely sealed under a key the Keychain would not give out just now.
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

void HistoryStore::mergeFileKeptAtLoad(const std::optional<QByteArray> &key)
{
    m_fileKeptAtLoad = false;
    if (!key)
        return; // no key to open it with: it is lost either way, as at launch
    const std::optional<QByteArray> bytes = readFile(m_url);
    if (!bytes)
        return;
    const std::optional<QList<HistoryEntry>> older = openSealed(*bytes, *key);
    if (!older)
        return;
    // What was recorded since launch is newer than anything in the file.
    QList<HistoryEntry> merged = m_entries;
    QSet<QUuid> ids;
    for (const HistoryEntry &entry : m_entries)
        ids.insert(entry.id);
    for (const HistoryEntry &entry : *older) {
        if (merged.size() >= kLimit)
            break;
        if (!ids.contains(entry.id))
            merged.append(entry);
    }
    setEntries(std::move(merged));
}

void HistoryStore::save()
{
    // Whatever comes of this attempt, the next record starts a new wait: a
    // save that failed is tried again by the next one, not at every card.
    m_firstUnsaved.reset();
    Key key = readKey();
    if (key.state == Key::State::unavailable) {
        logLine(kNoKeyLine);
        return;
    }
    if (m_fileKeptAtLoad)
        mergeFileKeptAtLoad(
            key.state == Key::State::usable ? std::optional<QByteArray>(key.bytes) : std::nullopt);

    if (key.state == Key::State::absent) {
        const std::optional<QByteArray> fresh = SecureRandom::bytes(SealedBox::kKeySize);
        if (!fresh) {
            logLine(QStringLiteral("Brevane history: save failed: the system's random generator failed"));
            return;
        }
        if (!Keychain::save(QString::fromLatin1(fresh->toBase64()), kKeyAccount)) {
            logLine(kNoKeyLine);
            return;
        }
        key = {Key::State::usable, *fresh};
    }

    const std::optional<QByteArray> nonce = SecureRandom::bytes(SealedBox::kNonceSize);
    if (!nonce) {
        logLine(QStringLiteral("Brevane history: save failed: the system's random generator failed"));
        return;
    }
    const std::optional<QByteArray> sealed = SealedBox::seal(encodeHistory(m_entries), key.bytes, *nonce);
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
    (void)Keychain::remove(kKeyAccount);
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
    save();
}

} // namespace brevane
