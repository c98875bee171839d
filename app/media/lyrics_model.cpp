/*
 * Looks up the timed lines of the playing track and tells which line is current. load() clears the
 * lines, takes them from the cache or calls fetch(); finished() passes the body to the parse
 * queue, and store() takes the parsed lines on the main queue. m_currentKey ties these steps
 * together: it is set before the request leaves and compared again when the lines arrive, so an
 * answer for another track is cached but not shown. start() has to come before load(), which does
 * nothing until the defaults are set.
 */
#include "app/media/lyrics_model.h"

#include "core/media/lrc.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QUrl>
#include <QVariantMap>

#include <cmath>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// How far ahead of its time a line already counts as current.
constexpr double kLead = 0.2;

// A host name or address with an optional port, nothing that could change
// the path or the credentials of the address built from it.
bool isHostAndPort(const QString &host)
{
    static const QRegularExpression pattern(u"^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"_s);
    return pattern.match(host).hasMatch();
}

} // namespace

LyricsModel::LyricsModel(QObject *parent)
    : QObject(parent)
{ }

LyricsModel::~LyricsModel()
{
    // Each deadline holds a bare reply pointer, so the deadlines go before the manager deletes the
    // replies.
    m_deadlines.clear();
    // Replies go with the manager; none may call back into a model half gone.
    if (m_network) {
        for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>())
            reply->disconnect(this);
        m_network.reset();
    }
}

void LyricsModel::start(UserDefaults &defaults, Scheduler &scheduler)
{
    m_defaults = &defaults;
    m_scheduler = &scheduler;
    m_network = std::make_unique<QNetworkAccessManager>();
    m_parseQueue = std::make_unique<SerialQueue>(u"com.brevane.lyrics"_s);
}

void LyricsModel::setLines(const QList<LyricLine> &lines)
{
    if (m_lines == lines)
        return;
    m_lines = lines;
    Q_EMIT linesChanged();
}

bool LyricsModel::lyricsEnabled() const
{
    if (!m_defaults)
        return false;
    const QVariant value = m_defaults->object(u"showLyrics"_s);
    // Only a stored false switches lyrics off: a missing value, or one of another type, counts as
    // on.
    return value.typeId() != QMetaType::Bool || value.toBool();
}

void LyricsModel::load(const std::optional<NowPlayingInfo> &info)
{
    // Not started: nothing can be looked up, and the lines stay as they were set.
    if (!m_defaults)
        return;
    // Forgetting the key lets the same track load again once lyrics are back on, and keeps a late
    // answer off the screen: a real key contains "|", so it never equals the empty one.
    if (!lyricsEnabled() || !info || info->title.isEmpty()) {
        setLines({});
        m_currentKey.clear();
        return;
    }
    const QString artist = info->artist.value_or(QString());
    // A missing artist and an empty one give the same key, "Title|". The duration is not part of
    // it, so a duration that arrives later starts no second request.
    const QString key = info->title + u'|' + artist;
    if (key == m_currentKey)
        return;
    // Set before the answer is known, so repeated calls for this track return above while its
    // request is on the way.
    m_currentKey = key;
    if (const auto cached = m_cache.constFind(key); cached != m_cache.constEnd()) {
        setLines(*cached);
        return;
    }
    setLines({});
    fetch(info->title, artist, info->duration, key);
}

void LyricsModel::loadInfo(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    if (map.isEmpty()) {
        load(std::nullopt);
        return;
    }
    NowPlayingInfo info {.title = map.value(u"title"_s).toString()};
    // Null has to stay "not known": converted, a null duration would become 0 and be sent as
    // duration=0.
    if (const QVariant artist = map.value(u"artist"_s); artist.isValid() && !artist.isNull())
        info.artist = artist.toString();
    if (const QVariant duration = map.value(u"duration"_s); duration.isValid() && !duration.isNull())
        info.duration = duration.toDouble();
    load(info);
}

void LyricsModel::fetch(
    const QString &title, const QString &artist, std::optional<double> duration, const QString &key)
{
    const QString host = m_defaults->stringValue(u"lyricsHost"_s).value_or(QString::fromLatin1(kDefaultHost));
    if (!m_network || !isHostAndPort(host))
        return;
    // Every value is percent-encoded whole, so "&", "=" or "+" in a title
    // stay part of it.
    QByteArray query =
        "track_name=" + QUrl::toPercentEncoding(title) + "&artist_name=" + QUrl::toPercentEncoding(artist);
    // Whole seconds only: 215.9 is sent as 215. NaN and infinity have no integer value and are
    // left out.
    if (duration && std::isfinite(*duration))
        query += "&duration=" + QByteArray::number(qint64(std::trunc(*duration)));
    QUrl url;
    url.setScheme(u"https"_s);
    url.setAuthority(host);
    url.setPath(u"/api/get"_s);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return;

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
    if (!m_extraCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_extraCertificates);
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = m_network->get(request);
    // Aborting finishes the reply, which drops this deadline: not from inside its own work.
    m_deadlines[reply] = m_scheduler->schedule(
        kTimeout, [reply] { QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection); });
    // The declared length is tested first; a reply that declares none is caught by what has
    // arrived. Nothing is read before finished(), so bytesAvailable() counts the whole body
    // received so far.
    const auto tooBig = [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if ((length.isValid() && length.toLongLong() > kMaxBodyBytes)
            || reply->bytesAvailable() > kMaxBodyBytes)
            reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, tooBig);
    connect(reply, &QNetworkReply::readyRead, this, tooBig);
    connect(reply, &QNetworkReply::finished, this, [this, reply, key] { finished(reply, key); });
}

void LyricsModel::finished(QNetworkReply *reply, const QString &key)
{
    // This runs inside the reply's own signal, so the reply is deleted later, not here. An aborted
    // reply comes through here as well.
    reply->deleteLater();
    m_deadlines.erase(reply);
    if (reply->error() != QNetworkReply::NoError || reply->bytesAvailable() > kMaxBodyBytes)
        return;
    const QByteArray body = reply->readAll();
    // The parse queue only carries the pointer along; it is tested on the main queue, the thread
    // the model lives on.
    QPointer<LyricsModel> self(this);
    m_parseQueue->async([self, body, key] {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        const QJsonValue synced = document.object().value(u"syncedLyrics"_s);
        // Nothing is cached for such an answer, so the track is asked for again when it next
        // becomes current.
        if (!document.isObject() || !synced.isString() || synced.toString().isEmpty())
            return;
        const QList<LyricLine> lines = LRC::parse(synced.toString());
        MainQueue::async([self, lines, key] {
            if (self)
                self->store(lines, key);
        });
    });
}

void LyricsModel::store(const QList<LyricLine> &lines, const QString &key)
{
    // Tested before the insert, so the cache can hold 201 entries: at 200 it is kept and grows to
    // 201, and the next call empties it and leaves one.
    if (m_cache.size() > kMaxCacheEntries)
        m_cache.clear();
    m_cache.insert(key, lines);
    if (key == m_currentKey)
        setLines(lines);
}

void LyricsModel::setExtraCaCertificatesForTesting(const QList<QSslCertificate> &certificates)
{
    m_extraCertificates = certificates;
}

std::optional<qsizetype> LyricsModel::currentLineIndex(double seconds) const
{
    // With lines at 10 and 12.5, 9.7 seconds gives position 9.9 and no line, 12.2 gives 12.4 and
    // index 0, and 12.4 gives 12.6 and index 1.
    const double position = seconds + kLead;
    // Walks forward and stops before the first line that lies ahead: with the
    // lines in order, the last line whose time is at most the position.
    std::optional<qsizetype> index;
    for (qsizetype i = 0; i < m_lines.size() && m_lines[i].time <= position; ++i)
        index = i;
    return index;
}

int LyricsModel::currentLineIndexAt(double seconds) const
{
    return int(currentLineIndex(seconds).value_or(-1));
}

QVariantList LyricsModel::linesValue() const
{
    QVariantList list;
    list.reserve(m_lines.size());
    for (const LyricLine &line : m_lines)
        list.append(QVariantMap {{QStringLiteral("time"), line.time}, {QStringLiteral("text"), line.text}});
    return list;
}

} // namespace brevane
