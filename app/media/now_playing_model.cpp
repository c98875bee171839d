/*
 * Follows the media players on the session bus and publishes one of them as the current track.
 * start() subscribes to the bus signals and then lists the names; each player found is read in
 * full and kept up to date from its signals. choosePlayer() picks the one to follow, and publish()
 * turns its properties into the record, the artwork and the ticker. The elapsed time is a base
 * position plus the clock time since m_baseAt, so a new position goes through rebase(). Numbered
 * requests (m_positionEpoch, m_artworkRequest) let late answers be recognised and dropped.
 */
#include "app/media/now_playing_model.h"

#include "app/media/artwork_download.h"
#include "core/media/desktop_entry_fields.h"
#include "core/media/mpris_reading.h"
#include "core/media/player_choice.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/logging/logging.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// The final dot matters: it demands a player's own suffix, so the bare interface name does not
// match.
const QString kMprisPrefix = u"org.mpris.MediaPlayer2."_s;
const QString kMprisPath = u"/org/mpris/MediaPlayer2"_s;
const QString kRootInterface = u"org.mpris.MediaPlayer2"_s;
const QString kPlayerInterface = u"org.mpris.MediaPlayer2.Player"_s;
const QString kPropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString kBusService = u"org.freedesktop.DBus"_s;
const QString kBusPath = u"/org/freedesktop/DBus"_s;
// A player that does not answer within this long is treated as silent.
constexpr int kCallTimeoutMs = 5000;
// A desktop file bigger than this is no desktop file.
constexpr qint64 kMaxDesktopFileBytes = 64 * 1024;
constexpr int kIconSide = 64;
// Artwork is shown at most 112 pt wide; a bigger decoded image only costs memory.
constexpr int kMaxArtworkSide = 512;

// An empty optional becomes an invalid QVariant, which QML sees as undefined rather than as 0 or
// an empty text.
template<typename T>
QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// What QtDBus hands over for nested containers (a{sv} inside a variant, object
// paths) as plain Qt values; anything of an unexpected shape becomes invalid.
QVariant plainValue(const QVariant &value)
{
    // Calls itself, as a variant may wrap another variant.
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plainValue(value.value<QDBusVariant>().variant());
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const QDBusArgument argument = value.value<QDBusArgument>();
    const QString signature = argument.currentSignature();
    // Read entry by entry, because each value may itself be a container still to be unpacked, such
    // as the artist list inside the metadata.
    if (signature == u"a{sv}") {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            QString key;
            QVariant entry;
            argument.beginMapEntry();
            argument >> key >> entry;
            argument.endMapEntry();
            map.insert(key, plainValue(entry));
        }
        argument.endMap();
        return map;
    }
    if (signature == u"as") {
        QStringList list;
        argument >> list;
        return list;
    }
    return {};
}

// Reads a whole regular file of at most `cap` bytes. Opened without blocking
// and checked on the open descriptor, so a FIFO, a device or a file swapped
// in after a check is never read from.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 cap)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info
    { };
    std::optional<QByteArray> result;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= cap) {
        QByteArray bytes;
        // One byte more than fstat reported. For an unchanged file the loop then ends on a read of
        // 0 bytes; a file that was exactly `cap` long and has grown fills the spare byte, makes
        // `used` cap + 1 and is refused.
        bytes.resize(qsizetype(info.st_size) + 1);
        qsizetype used = 0;
        bool failed = false;
        while (used < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
            // Interrupted by a signal before anything was read: no failure, just try again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0)
                break;
            used += got;
        }
        // A file that grew past what fstat said is read no further.
        if (!failed && used <= cap) {
            // Drops the spare byte, and the unused rest if the file shrank after fstat.
            bytes.truncate(used);
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

std::optional<QByteArray> dataUrlBytes(const QString &url, qint64 cap)
{
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    // Expects an address that starts with "data:", as the caller has checked; 5 is the length of
    // that prefix. In "data:image/png;base64,AAAA" the comma is at 21, so the header is the 16
    // characters "image/png;base64".
    const QStringView header = QStringView(url).mid(5, comma - 5);
    const QByteArray payload = QStringView(url).mid(comma + 1).toLatin1();
    QByteArray bytes;
    if (header.endsWith(u";base64")) {
        // Damaged base64 gives no bytes at all instead of a partly decoded picture.
        auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        bytes = std::move(*decoded);
    } else {
        bytes = QByteArray::fromPercentEncoding(payload);
    }
    if (bytes.size() > cap)
        return std::nullopt;
    return bytes;
}

// Runs on the artwork queue.
QImage decodeArtwork(QByteArray bytes)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(NowPlayingModel::kArtworkAllocationLimitMiB);
    // Asks for the size without decoding the picture. Some formats cannot tell: the size is then
    // invalid, both tests below are skipped, and the reader's own allocation limit remains. The
    // product below starts as qint64, since width times height times 4 can exceed an int.
    const QSize size = reader.size();
    // Scaling while decoding can still decode the whole picture first: one
    // that would not fit the limit at full size is not decoded at all.
    if (size.isValid()
        && qint64(size.width()) * size.height() * 4
            > qint64(NowPlayingModel::kArtworkAllocationLimitMiB) * 1024 * 1024)
        return {};
    // Only shrinks, keeping the proportions: 1500 x 1000 becomes 512 x 341, while 300 x 300 stays
    // as it is.
    if (size.isValid() && (size.width() > kMaxArtworkSide || size.height() > kMaxArtworkSide))
        reader.setScaledSize(size.scaled(kMaxArtworkSide, kMaxArtworkSide, Qt::KeepAspectRatio));
    return reader.read();
}

// Runs on the artwork queue.
QImage readArtwork(const QString &address)
{
    // Web addresses do not come this far, as loadArtwork() gives those to the download. A file
    // address that names another host, or a scheme not handled here, leaves `bytes` empty and
    // yields a null image.
    std::optional<QByteArray> bytes;
    if (address.startsWith(u"data:"))
        bytes = dataUrlBytes(address, NowPlayingModel::kMaxArtworkBytes);
    else if (const QUrl url(address);
             url.isValid() && url.isLocalFile() && (url.host().isEmpty() || url.host() == u"localhost"))
        bytes = readRegularFile(url.toLocalFile(), NowPlayingModel::kMaxArtworkBytes);
    return bytes ? decodeArtwork(std::move(*bytes)) : QImage();
}

// The player's name and icon.
std::pair<QString, QImage> identityFor(const QString &desktopEntry, const QString &busIdentity)
{
    // The name in the desktop file wins over the one the player gives on the bus. The icon is
    // looked up in the theme by the desktop file's Icon field or, failing that, by the entry's own
    // id; without a valid id there is no icon.
    QString name;
    QImage icon;
    QString iconName;
    if (MprisReading::isDesktopFileId(desktopEntry)) {
        iconName = desktopEntry;
        const QString path =
            QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopEntry + u".desktop"_s);
        if (!path.isEmpty()) {
            if (const std::optional<QByteArray> text = readRegularFile(path, kMaxDesktopFileBytes)) {
                const DesktopEntryFields::Fields fields = DesktopEntryFields::read(QString::fromUtf8(*text));
                name = MprisReading::capped(fields.name);
                // Theme names only: a path in someone's desktop file is not followed.
                if (!fields.icon.isEmpty() && !fields.icon.contains(u'/'))
                    iconName = fields.icon;
            }
        }
    }
    if (name.isEmpty())
        name = MprisReading::capped(busIdentity);
    if (!iconName.isEmpty()) {
        const QIcon themed = QIcon::fromTheme(iconName);
        if (!themed.isNull())
            icon = themed.pixmap(kIconSide, kIconSide).toImage();
    }
    return {name, icon};
}

} // namespace

// What is known of one player, held in m_players under its bus name. Asynchronous answers look it
// up again by that name instead of keeping a pointer, since the player may leave the bus in the
// meantime.
struct NowPlayingModel::Player
{
    QString service;
    // The unique bus name its signals come from.
    QString owner;
    // Values as the bus gave them, unpacked by plainValue(); MprisReading interprets them at each
    // use.
    QVariantMap properties;
    // True once the first full read has arrived. Until then the player cannot be chosen and its
    // change signals are ignored.
    bool answered = false;
    bool playing = false;
    // This and lastActive are values of the running counter m_stamp, not times: the greater one is
    // the more recent, and 0 means it has not happened yet.
    quint64 startedPlaying = 0;
    quint64 lastActive = 0;
    QString desktopEntry;
    QString appName;
    QImage appIcon;
};

NowPlayingModel::NowPlayingModel(QObject *parent)
    : QObject(parent)
{ }

NowPlayingModel::~NowPlayingModel()
{
    stop();
}

void NowPlayingModel::start(
    const QDBusConnection &bus, Scheduler &scheduler, std::function<double()> monotonicSeconds)
{
    // A second start() without a stop() between them changes nothing, so the bus signals are not
    // connected twice.
    if (m_running)
        return;
    m_running = true;
    m_bus = bus;
    m_scheduler = &scheduler;
    m_clock = std::move(monotonicSeconds);
    m_baseAt = m_clock();
    m_artworkQueue = std::make_unique<SerialQueue>(u"com.brevane.nowplaying.artwork"_s);
    m_artworkDownload = std::make_unique<ArtworkDownload>(scheduler, kMaxArtworkBytes, m_extraCaCertificates);
    if (m_loopbackArtworkAllowed)
        m_artworkDownload->allowLoopbackForTesting();
    // m_running stays true here, so a later stop() still releases the queue and the download made
    // above.
    if (!m_bus.isConnected()) {
        qCWarning(lcMedia, "Brevane now-playing: no session bus, nothing to follow");
        return;
    }
    // Subscribed before the names are asked for, so a player that appears in between is not
    // missed. If both report it, attach() simply replaces its record.
    m_bus.connect(kBusService, kBusPath, kBusService, u"NameOwnerChanged"_s, this,
        SLOT(onNameOwnerChanged(QString, QString, QString)));
    // The empty service name accepts every sender; the handlers find the player by the sender's
    // unique name and ignore the unknown ones.
    m_bus.connect(QString(), kMprisPath, kPropertiesInterface, u"PropertiesChanged"_s, this,
        SLOT(onPropertiesChanged(QDBusMessage)));
    m_bus.connect(QString(), kMprisPath, kPlayerInterface, u"Seeked"_s, this, SLOT(onSeeked(QDBusMessage)));

    const QDBusMessage listNames =
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, u"ListNames"_s);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(listNames, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        // The model may have been stopped while the question was on its way.
        if (!m_running || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        for (const QString &name : reply.arguments().constFirst().toStringList()) {
            if (name.startsWith(kMprisPrefix))
                attach(name);
        }
    });
    qCInfo(lcMedia, "Brevane now-playing: following the media players on the session bus");
}

void NowPlayingModel::stop()
{
    if (!m_running)
        return;
    m_running = false;
    if (m_bus.isConnected()) {
        m_bus.disconnect(kBusService, kBusPath, kBusService, u"NameOwnerChanged"_s, this,
            SLOT(onNameOwnerChanged(QString, QString, QString)));
        m_bus.disconnect(QString(), kMprisPath, kPropertiesInterface, u"PropertiesChanged"_s, this,
            SLOT(onPropertiesChanged(QDBusMessage)));
        m_bus.disconnect(
            QString(), kMprisPath, kPlayerInterface, u"Seeked"_s, this, SLOT(onSeeked(QDBusMessage)));
    }
    m_ticker.reset();
    closeSeekWindow();
    m_players.clear();
    // The download's callback puts work on the artwork queue, so the download has to go before the
    // queue does.
    m_artworkDownload.reset();
    // Drains the artwork being read; its answer finds the model stopped.
    m_artworkQueue.reset();
}

void NowPlayingModel::attach(const QString &service)
{
    // Always a fresh record, replacing one already there under this name. It takes part in
    // choosing only once readAll() has its answer; the identity comes separately and may arrive
    // before or after that.
    auto player = std::make_shared<Player>();
    player->service = service;
    m_players.insert(service, player);
    readAll(service);
    readIdentity(service);
}

namespace {

// Sends a call and runs `handler` only for a proper answer: errors, timeouts, empty replies and
// answers after stop() are dropped. `running` is a reference, so it is read when the answer comes,
// not when the call is sent. It must be a member of `owner`, which is the parent of the watcher
// and the context of the connection, so the lambda does not outlive it.
template<typename Handler>
void callAsync(QObject *owner, const QDBusConnection &bus, const QDBusMessage &message, const bool &running,
    Handler handler)
{
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kCallTimeoutMs), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
        [&running, handler = std::move(handler)](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            const QDBusMessage reply = call->reply();
            if (!running || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                return;
            handler(reply);
        });
}

QDBusMessage propertiesCall(const QString &service, const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, kMprisPath, kPropertiesInterface, method);
    message.setArguments(arguments);
    return message;
}

} // namespace

void NowPlayingModel::readAll(const QString &service)
{
    callAsync(this, m_bus, propertiesCall(service, u"GetAll"_s, {kPlayerInterface}), m_running,
        [this, service](const QDBusMessage &reply) {
            const std::shared_ptr<Player> player = m_players.value(service);
            if (!player)
                return;
            // The answer comes from the unique name, which is also what signals carry as their
            // sender; from here on playerByOwner() can match them.
            player->owner = reply.service();
            player->properties = plainValue(reply.arguments().constFirst()).toMap();
            player->answered = true;
            noteActivity(*player);
            const QString before = m_followed;
            choosePlayer();
            // choosePlayer() has already published if the choice changed. This covers the other
            // case, a player that was followed before and still is, whose properties were just
            // replaced.
            if (m_followed == service && before == service) {
                rebase(MprisReading::seconds(player->properties.value(u"Position"_s)).value_or(0));
                publish();
            }
        });
}

void NowPlayingModel::readProperty(const QString &service, const QString &property)
{
    callAsync(this, m_bus, propertiesCall(service, u"Get"_s, {kPlayerInterface, property}), m_running,
        [this, service, property](const QDBusMessage &reply) {
            const std::shared_ptr<Player> player = m_players.value(service);
            if (!player)
                return;
            const QVariant value = plainValue(reply.arguments().constFirst());
            if (!value.isValid())
                return;
            const bool followed = m_followed == service;
            // Settles the time played so far before the property changes, while m_info still says
            // whether the clock was running.
            if (followed && m_info)
                rebase(elapsedNow());
            player->properties.insert(property, value);
            noteActivity(*player);
            choosePlayer();
            if (followed && m_followed == service)
                publish();
        });
}

void NowPlayingModel::readPosition(const QString &service)
{
    // A seek after the read was sent knows better than its answer.
    const quint64 epoch = ++m_positionEpoch;
    callAsync(this, m_bus, propertiesCall(service, u"Get"_s, {kPlayerInterface, u"Position"_s}), m_running,
        [this, service, epoch](const QDBusMessage &reply) {
            // Example: the read leaves with epoch 7, a seek raises m_positionEpoch to 8, and the
            // answer for 7 is dropped instead of moving the position back.
            if (m_followed != service || epoch != m_positionEpoch)
                return;
            if (const std::optional<double> position =
                    MprisReading::seconds(plainValue(reply.arguments().constFirst())))
                rebase(*position);
        });
}

void NowPlayingModel::readIdentity(const QString &service)
{
    callAsync(this, m_bus, propertiesCall(service, u"GetAll"_s, {kRootInterface}), m_running,
        [this, service](const QDBusMessage &reply) {
            const std::shared_ptr<Player> player = m_players.value(service);
            if (!player)
                return;
            const QVariantMap root = plainValue(reply.arguments().constFirst()).toMap();
            const QVariant entry = root.value(u"DesktopEntry"_s);
            const QVariant name = root.value(u"Identity"_s);
            player->desktopEntry =
                entry.typeId() == QMetaType::QString && MprisReading::isDesktopFileId(entry.toString())
                ? entry.toString()
                : QString();
            std::tie(player->appName, player->appIcon) = identityFor(
                player->desktopEntry, name.typeId() == QMetaType::QString ? name.toString() : QString());
            if (m_followed == service) {
                // updateIdentity() returns early for a player it has already handled, and this one
                // may have been chosen before its name and icon were known. Clearing the mark
                // makes it run again; publish() follows because the record's bundleID comes from
                // the desktop entry.
                m_identityOf.clear();
                updateIdentity(player.get());
                publish();
            }
        });
}

// Signals name their sender by unique name while m_players is keyed by the well-known one, hence
// the search. The pointer is good only as long as the entry stays in m_players.
NowPlayingModel::Player *NowPlayingModel::playerByOwner(const QString &owner)
{
    for (const std::shared_ptr<Player> &player : std::as_const(m_players)) {
        if (player->owner == owner)
            return player.get();
    }
    return nullptr;
}

// Suppose m_stamp is 4 and a paused player starts: it gets lastActive 5 and startedPlaying 5. A
// new title while it plays makes lastActive 6 and leaves startedPlaying at 5, so the start of
// playing is not moved by later changes.
void NowPlayingModel::noteActivity(Player &player)
{
    const bool playing = MprisReading::read(player.properties).playing;
    player.lastActive = ++m_stamp;
    if (playing && !player.playing)
        player.startedPlaying = m_stamp;
    player.playing = playing;
}

void NowPlayingModel::onNameOwnerChanged(
    const QString &name, const QString &oldOwner, const QString &newOwner)
{
    if (!m_running || !name.startsWith(kMprisPrefix))
        return;
    // An empty old owner means the name is new, an empty new owner that it is gone. With both set
    // the name changed hands: the old record is removed and a fresh one attached below, as the new
    // owner's properties are its own.
    if (!oldOwner.isEmpty()) {
        m_players.remove(name);
        if (m_followed == name)
            choosePlayer();
    }
    if (!newOwner.isEmpty()) {
        attach(name);
        // Known from the signal already, without waiting for the first answer.
        m_players.value(name)->owner = newOwner;
    }
}

void NowPlayingModel::onPropertiesChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // The signal carries the interface, a map of changed values and a list of names whose values
    // were not sent. Changes on other interfaces are of no interest here.
    if (!m_running || arguments.size() < 3 || arguments.at(0).toString() != kPlayerInterface)
        return;
    Player *player = playerByOwner(message.service());
    // Before the first full read there is nothing to merge into, and its answer would replace the
    // result anyway.
    if (!player || !player->answered)
        return;
    const QVariantMap changed = plainValue(arguments.at(1)).toMap();
    const QStringList invalidated = arguments.at(2).toStringList();
    const bool followed = m_followed == player->service;
    // As in readProperty(): count the time played so far under the old play state before the new
    // one is merged.
    if (followed && m_info)
        rebase(elapsedNow());
    MprisReading::merge(player->properties, changed, invalidated);
    const QString service = player->service;
    // For these only the name came, so the value is fetched; readProperty() publishes again when
    // it arrives.
    for (const QString &property : invalidated)
        readProperty(service, property);
    const bool trackOrStatus = changed.contains(u"Metadata"_s) || changed.contains(u"PlaybackStatus"_s)
        || invalidated.contains(u"Metadata"_s) || invalidated.contains(u"PlaybackStatus"_s);
    // Only a new track or play state counts as activity. A change of volume, say, leaves the
    // stamps as they are and cannot make this player look more recent than another.
    if (trackOrStatus)
        noteActivity(*player);
    choosePlayer();
    // If the choice moved to or from this player, choosePlayer() has already published and asked
    // for the position where needed.
    if (!followed || m_followed != service)
        return;
    if (const std::optional<double> position = MprisReading::seconds(changed.value(u"Position"_s))) {
        // Makes Position answers still on the way, and a held seek, count as outdated.
        ++m_positionEpoch;
        rebase(*position);
    }
    publish();
    // MPRIS does not announce Position in property changes, so after a new track or play state it
    // has to be asked for.
    if (trackOrStatus)
        readPosition(service);
}

void NowPlayingModel::onSeeked(const QDBusMessage &message)
{
    if (!m_running || message.arguments().isEmpty())
        return;
    const Player *player = playerByOwner(message.service());
    if (!player || player->service != m_followed)
        return;
    const std::optional<double> position = MprisReading::seconds(message.arguments().constFirst());
    if (!position)
        return;
    // Raised for a held seek too, so that a Position answer sent before it cannot overrule it.
    const quint64 epoch = ++m_positionEpoch;
    // Limits updates while a player reports many seeks: the first is applied at once and opens a
    // window of kTickInterval, and later ones only replace the held value. For 10, 20 and 30
    // within one window, 10 shows at once, 20 is lost and 30 shows when the window closes.
    if (m_seekWindow) {
        m_pendingSeek = position;
        m_pendingSeekAt = m_clock();
        m_pendingSeekEpoch = epoch;
        return;
    }
    rebase(*position);
    openSeekWindow();
}

void NowPlayingModel::openSeekWindow()
{
    if (!m_scheduler)
        return;
    m_seekWindow = m_scheduler->schedule(kTickInterval, [this] {
        // The window that just ran out is cleared first; if no seek was held it stays closed, and
        // the next seek applies at once.
        m_seekWindow.reset();
        const std::optional<double> position = std::exchange(m_pendingSeek, std::nullopt);
        // A read, a property change or a seek of our own since then knows better.
        if (!position || m_pendingSeekEpoch != m_positionEpoch)
            return;
        // Playback went on while the seek was held: 30 s held for 0.1 s becomes 30.1 when playing
        // and stays 30 when paused.
        const double waited = m_info && m_info->playing ? std::max(0.0, m_clock() - m_pendingSeekAt) : 0.0;
        rebase(*position + waited);
        // Applying a held seek is an update as well, so the next one has to wait its turn again.
        openSeekWindow();
    });
}

void NowPlayingModel::closeSeekWindow()
{
    m_seekWindow.reset();
    // A seek held for the old track must not move the position of the next one.
    m_pendingSeek.reset();
}

void NowPlayingModel::choosePlayer()
{
    QList<PlayerChoice::Player> candidates;
    for (const std::shared_ptr<Player> &player : std::as_const(m_players)) {
        if (player->answered)
            candidates.append({player->service, player->playing, player->startedPlaying, player->lastActive});
    }
    // Hash order is arbitrary; ties must not flip between calls.
    std::sort(candidates.begin(), candidates.end(),
        [](const PlayerChoice::Player &a, const PlayerChoice::Player &b) { return a.service < b.service; });
    const QString followed = PlayerChoice::followed(candidates).value_or(QString());
    // Nothing is published when the choice stays the same; callers that changed the followed
    // player's properties do that themselves.
    if (followed == m_followed)
        return;
    // With no candidate the name is empty and the lookup gives null, which makes updateIdentity()
    // clear the name and icon and publish() clear the record. For a player, the position from its
    // last full read serves until readPosition() brings a current one.
    m_followed = followed;
    const std::shared_ptr<Player> player = m_players.value(followed);
    updateIdentity(player.get());
    if (player)
        rebase(MprisReading::seconds(player->properties.value(u"Position"_s)).value_or(0));
    publish();
    if (player)
        readPosition(followed);
}

void NowPlayingModel::updateIdentity(const Player *player)
{
    const QString service = player ? player->service : QString();
    // The same player needs no update. An empty service is let through, so that the old name and
    // icon go when nobody is followed.
    if (service == m_identityOf && !service.isEmpty())
        return;
    m_identityOf = service;
    setAppIcon(player ? player->appIcon : QImage());
    const QString name = player ? player->appName : QString();
    if (name != m_appName) {
        m_appName = name;
        Q_EMIT appNameChanged();
    }
}

void NowPlayingModel::publish()
{
    const std::shared_ptr<Player> player = m_players.value(m_followed);
    const MprisReading::Track track =
        player ? MprisReading::read(player->properties) : MprisReading::Track {};
    // Without a title there is no track to show, whether no player is followed or the followed one
    // has nothing loaded.
    if (track.title.isEmpty()) {
        // Artwork and the track key stay until the next track.
        setInfo(std::nullopt);
        m_ticker.reset();
        closeSeekWindow();
        m_baseElapsed = 0;
        setDisplayElapsed(0);
        return;
    }

    const QString bundleID = player->desktopEntry.isEmpty() ? player->service : player->desktopEntry;
    const std::optional<QString> appName =
        player->appName.isEmpty() ? std::nullopt : std::optional(player->appName);
    // Some updates carry less than the track really has. classify() compares this one with the
    // last full record in m_rich and says whether to take it as it is, fill it from that record or
    // treat it as a new track.
    const NowPlayingDegraded::Outcome outcome = NowPlayingDegraded::classify(
        track.title, track.artist, track.artUrl.has_value(), bundleID, appName, m_rich);

    NowPlayingInfo info {.title = track.title,
        .artist = track.artist,
        .album = track.album,
        .playing = track.playing,
        .duration = track.duration,
        .bundleID = bundleID};
    switch (outcome.kind) {
    case NowPlayingDegraded::Outcome::Kind::normal:
        // Only a record with an artist is worth remembering for filling later ones; one without
        // leaves the earlier m_rich in place.
        if (track.artist && !track.artist->isEmpty())
            m_rich = NowPlayingDegraded::Rich {.title = track.title,
                .artist = *track.artist,
                .album = track.album,
                .duration = track.duration,
                .bundleID = bundleID};
        break;
    case NowPlayingDegraded::Outcome::Kind::sameTrack:
        if (m_rich) {
            info.title = m_rich->title;
            info.artist = m_rich->artist;
            info.album = m_rich->album;
            // The player's own duration wins; the remembered one only fills a gap, and only if it
            // is above 0.
            if (!info.duration && m_rich->duration && *m_rich->duration > 0)
                info.duration = m_rich->duration;
        }
        break;
    case NowPlayingDegraded::Outcome::Kind::newTrack:
        info.title = outcome.title;
        info.artist = outcome.artist;
        // The title and artist come from the outcome; an album is not known for them.
        info.album.reset();
        break;
    }
    // One form for "no artist", so an empty text and a missing value give equal records.
    if (info.artist && info.artist->isEmpty())
        info.artist.reset();

    const QString trackKey = info.title + u'|' + info.artist.value_or(QString());
    if (trackKey != m_lastTrackKey) {
        m_lastTrackKey = trackKey;
        // Forgotten with the old track, so an address that both tracks share is loaded again. If
        // the new track names artwork, the old picture stays until the new one is ready; without
        // any it is cleared below.
        m_lastArtUrl.reset();
        if (!track.artUrl) {
            // An image still being read or fetched belongs to the old track.
            ++m_artworkRequest;
            if (m_artworkDownload)
                m_artworkDownload->cancel();
            setArtwork(QImage());
        }
    }
    // Also true when the address arrives later than the title, or changes within one track.
    if (track.artUrl && track.artUrl != m_lastArtUrl) {
        m_lastArtUrl = track.artUrl;
        loadArtwork(*track.artUrl);
    }

    // The clock keeps running only while the published record says playing.
    const double elapsed = elapsedNow();
    info.elapsedTime = elapsed;
    setInfo(info);
    // elapsedNow() had to run before setInfo(), as it goes by the old play state. With base 10 set
    // at clock 100, a pause published at 103 gives 13; taken after setInfo() it would be 10 and
    // lose 3 seconds. Base and time are then set together, so those seconds are not counted twice.
    m_baseElapsed = elapsed;
    m_baseAt = m_clock();
    setDisplayElapsed(elapsed);
    if (info.playing)
        startTicker();
    else
        m_ticker.reset();
}

void NowPlayingModel::loadArtwork(const QString &url)
{
    if (!m_artworkQueue)
        return;
    // Only the newest address counts: whatever is still on its way is dropped.
    const quint64 request = ++m_artworkRequest;
    m_artworkDownload->cancel();
    QPointer<NowPlayingModel> self(this);
    // Called on the artwork queue; the checks run on the main queue, because stop(), a newer
    // request or the end of the model can come between the two.
    const auto show = [self, request](const QImage &image) {
        MainQueue::async([self, request, image] {
            // A failed read leaves what is shown.
            if (!self || !self->m_running || request != self->m_artworkRequest || image.isNull())
                return;
            self->setArtwork(image);
        });
    };
    if (const QUrl address(url); ArtworkDownload::handles(address)) {
        m_artworkDownload->start(address, [this, show](const QByteArray &body) {
            // Decoding goes to the queue, so a large picture does not hold up the callback.
            m_artworkQueue->async([show, body] { show(decodeArtwork(body)); });
        });
        return;
    }
    m_artworkQueue->async([show, url] { show(readArtwork(url)); });
}

bool NowPlayingModel::isFetchingArtworkForTesting() const
{
    return m_artworkDownload && m_artworkDownload->isBusy();
}

void NowPlayingModel::finishDecodingArtworkForTesting()
{
    // Waits for the decoding only. The picture is handed over through the main queue, so it shows
    // once that has run.
    if (m_artworkQueue)
        m_artworkQueue->sync([] {});
}

double NowPlayingModel::elapsedNow() const
{
    // While nothing plays the time stands still at the base.
    if (!m_info || !m_info->playing || !m_clock)
        return m_baseElapsed;
    return m_baseElapsed + std::max(0.0, m_clock() - m_baseAt);
}

void NowPlayingModel::rebase(double seconds)
{
    // A player may report anything: NaN and infinity become 0, and so does a negative position.
    m_baseElapsed = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    if (m_clock)
        m_baseAt = m_clock();
    setDisplayElapsed(m_baseElapsed);
}

void NowPlayingModel::startTicker()
{
    // One pending tick at a time, however often publish() asks for it.
    if (m_ticker || !m_scheduler)
        return;
    m_ticker = m_scheduler->schedule(kTickInterval, [this] { tick(); });
}

void NowPlayingModel::tick()
{
    // The handle of the run just used has to go first, or startTicker() would take it for a
    // pending one and the ticking would end here.
    m_ticker.reset();
    if (!m_info || !m_info->playing)
        return;
    setDisplayElapsed(elapsedNow());
    startTicker();
}

void NowPlayingModel::setInfo(const std::optional<NowPlayingInfo> &info)
{
    if (m_info == info) {
        // Equal records raise no signal, but the newer elapsed time is still kept for infoValue().
        if (info)
            m_info->elapsedTime = info->elapsedTime;
        return;
    }
    m_info = info;
    Q_EMIT infoChanged();
}

void NowPlayingModel::setArtwork(const QImage &artwork)
{
    if (m_artwork == artwork)
        return;
    m_artwork = artwork;
    Q_EMIT artworkChanged();
}

void NowPlayingModel::setAppIcon(const QImage &icon)
{
    if (m_appIcon == icon)
        return;
    m_appIcon = icon;
    Q_EMIT appIconChanged();
}

void NowPlayingModel::setDisplayElapsed(double seconds)
{
    if (m_displayElapsed == seconds)
        return;
    m_displayElapsed = seconds;
    Q_EMIT displayElapsedChanged();
}

void NowPlayingModel::send(const QString &command, const QString &)
{
    static const QHash<QString, QString> methods {
        {u"previous-track"_s, u"Previous"_s},
        {u"toggle-play-pause"_s, u"PlayPause"_s},
        {u"next-track"_s, u"Next"_s},
    };
    const QString method = methods.value(command);
    // An unknown command has no method in the table and is ignored.
    if (!m_running || m_followed.isEmpty() || method.isEmpty())
        return;
    // Fire and forget: the player's answer, if any, is not waited for.
    m_bus.send(QDBusMessage::createMethodCall(m_followed, kMprisPath, kPlayerInterface, method));
}

void NowPlayingModel::seek(double position)
{
    const double target = std::isfinite(position) ? std::max(0.0, position) : 0.0;
    if (m_running && !m_followed.isEmpty()) {
        const std::shared_ptr<Player> player = m_players.value(m_followed);
        const MprisReading::Track track =
            player ? MprisReading::read(player->properties) : MprisReading::Track {};
        // SetPosition has to name the track. Without an id nothing is sent, and only the position
        // shown here moves.
        if (track.trackId) {
            QDBusMessage message =
                QDBusMessage::createMethodCall(m_followed, kMprisPath, kPlayerInterface, u"SetPosition"_s);
            // MPRIS counts in microseconds as a 64-bit integer: 12.5 s is sent as 12500000.
            message.setArguments({QVariant::fromValue(QDBusObjectPath(*track.trackId)),
                QVariant::fromValue(qlonglong(std::llround(target * 1e6)))});
            m_bus.send(message);
        }
    }
    // Answers still on the way and a held seek are older than this one. The display moves at once,
    // without waiting for the player to confirm.
    ++m_positionEpoch;
    rebase(target);
}

// elapsedTime is the value from the last publish() and does not run on between two of them; the
// moving position is m_displayElapsed.
QVariant NowPlayingModel::infoValue() const
{
    if (!m_info)
        return {};
    return QVariantMap {
        {QStringLiteral("title"), m_info->title},
        {QStringLiteral("artist"), optionalValue(m_info->artist)},
        {QStringLiteral("album"), optionalValue(m_info->album)},
        {QStringLiteral("playing"), m_info->playing},
        {QStringLiteral("duration"), optionalValue(m_info->duration)},
        {QStringLiteral("elapsedTime"), optionalValue(m_info->elapsedTime)},
        {QStringLiteral("bundleID"), optionalValue(m_info->bundleID)},
    };
}

} // namespace brevane
