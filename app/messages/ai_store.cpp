#include "app/messages/ai_store.h"

#include "app/base/config_files.h"
#include "app/base/keychain.h"
#include "core/base/horizontal_whitespace.h"
#include "core/cards/ai_endpoint.h"
#include "core/cards/bound_secret.h"
#include "platform/logging/logging.h"
#include "platform/notifications/notification_center.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

namespace brevane {

namespace {

const QString kEnabledKey = QStringLiteral("enabled");
const QString kBaseURLKey = QStringLiteral("baseURL");
const QString kModelKey = QStringLiteral("model");
const QString kLegacyKeyKey = QStringLiteral("apiKey");

QString account()
{
    return QString::fromLatin1(kAIKeyAccount);
}

void logLine(const char *line)
{
    qCInfo(lcMessages, "%s", line);
}

// The file's object; empty when the file is missing, unreadable or not a JSON
// object. A damaged file is neither logged nor set aside: it holds nothing that
// cannot be typed again, and the next save replaces it.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? document.object() : QJsonObject();
}

QString stringOrEmpty(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

} // namespace

AIStore::AIStore(
    NotificationCenter &notifications, Keychain &keychain, std::weak_ptr<UserAlerts> alerts, QObject *parent)
    : QObject(parent)
    , m_notifications(notifications)
    , m_keychain(keychain)
    , m_alerts(std::move(alerts))
    , m_url(ConfigFiles::directory() + QStringLiteral("/ai.json"))
{
    load();
}

AIStore::~AIStore() = default;

void AIStore::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
}

void AIStore::setBaseURL(const QString &baseURL)
{
    if (m_baseURL == baseURL)
        return;
    m_baseURL = baseURL;
    Q_EMIT baseURLChanged();
}

void AIStore::setApiKey(const QString &apiKey)
{
    if (!m_loading)
        m_keyEdited = true;
    if (m_apiKey == apiKey)
        return;
    m_apiKey = apiKey;
    Q_EMIT apiKeyChanged();
}

void AIStore::setModel(const QString &model)
{
    if (m_model == model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
}

void AIStore::assignApiKey(const QString &apiKey)
{
    const bool wasLoading = m_loading;
    m_loading = true;
    setApiKey(apiKey);
    m_loading = wasLoading;
}

void AIStore::setKeyDestination(const std::optional<QString> &destination)
{
    if (m_keyDestination == destination)
        return;
    m_keyDestination = destination;
    Q_EMIT keyDestinationChanged();
}

void AIStore::setKeyWithheld(bool withheld)
{
    if (m_keyWithheld == withheld)
        return;
    m_keyWithheld = withheld;
    Q_EMIT keyWithheldChanged();
}

// ai.json is read at once; the key comes from the keyring off the main thread
// (a slow, locked or missing keyring never holds the launch up) and is taken in
// when it comes.
void AIStore::load()
{
    m_loading = true;

    const QJsonObject object = readObject(m_url);
    const QJsonValue enabled = object.value(kEnabledKey);
    setEnabled(enabled.isBool() && enabled.toBool());
    setBaseURL(stringOrEmpty(object.value(kBaseURLKey)));
    setModel(stringOrEmpty(object.value(kModelKey)));
    const QString legacyKey = stringOrEmpty(object.value(kLegacyKeyKey));

    assignApiKey(QString());
    setKeyDestination(std::nullopt);
    setKeyWithheld(false);
    m_loading = false;
    m_keyEdited = false;

    m_keyLoading = true;
    m_keychain.read(account(),
        [store = QPointer<AIStore>(this), generation = m_keyGeneration, legacyKey](
            const Keychain::ReadResult &stored) {
            if (!store || store->m_keyGeneration != generation)
                return;
            store->keyRead(stored, legacyKey);
        });
}

void AIStore::keyRead(const Keychain::ReadResult &stored, const QString &legacyKey)
{
    m_keyLoading = false;
    // A key typed meanwhile is the person's word and stays.
    if (m_keyEdited)
        return;
    const std::optional<QString> destination = BoundSecret::endpointDestination(m_baseURL);
    if (stored.kind == Keychain::ReadResult::Kind::failed) {
        // The store could not say what it holds; the legacy key is left where it is.
        setKeyWithheld(true);
        if (!legacyKey.isEmpty())
            m_unmovedLegacyKey = legacyKey;
        return;
    }
    // An unusable stored text (marked as bound but malformed) counts as no key.
    const std::optional<BoundSecret::Stored> decoded =
        stored.kind == Keychain::ReadResult::Kind::found && !stored.text.isEmpty()
        ? std::optional(BoundSecret::decode(stored.text))
        : std::nullopt;
    const auto kind = decoded ? decoded->kind() : BoundSecret::Stored::Kind::unusable;

    if (kind == BoundSecret::Stored::Kind::unbound) {
        const QString key = *decoded->unboundText();
        assignApiKey(key);
        if (destination) {
            storeKeyWhileLoading(BoundSecret {key, *destination}.encoded(), [this, destination] {
                setKeyDestination(destination);
                logLine("Brevane AI: bound the saved API key to its endpoint");
            });
        }
        // The keyring holds a key already: the one left in ai.json goes.
        if (!legacyKey.isEmpty())
            writeFile();
    } else if (kind == BoundSecret::Stored::Kind::bound) {
        const BoundSecret bound = *decoded->boundSecret();
        if (destination && *destination == bound.destination) {
            assignApiKey(bound.secret);
            setKeyDestination(destination);
        } else {
            logLine("Brevane AI: ai.json names a different endpoint than the API key was saved for; the key "
                    "stays unused until it is entered again");
            setKeyWithheld(true);
        }
        if (!legacyKey.isEmpty())
            writeFile();
    } else if (!legacyKey.isEmpty()) {
        assignApiKey(legacyKey);
        // The key leaves ai.json only once the secret store holds it; otherwise
        // the file is left as it is and keeps the only copy.
        m_unmovedLegacyKey = legacyKey;
        if (destination) {
            storeKeyWhileLoading(BoundSecret {legacyKey, *destination}.encoded(), [this, destination] {
                setKeyDestination(destination);
                m_unmovedLegacyKey.reset();
                logLine("Brevane AI: migrated API key from ai.json to the keyring");
                writeFile();
            });
        }
    }
}

void AIStore::storeKeyWhileLoading(const QString &text, std::function<void()> stored)
{
    m_keyLoading = true;
    m_keychain.save(text, account(),
        [store = QPointer<AIStore>(this), generation = m_keyGeneration, stored = std::move(stored)](
            bool saved) {
            if (!store || store->m_keyGeneration != generation)
                return;
            store->m_keyLoading = false;
            if (saved && !store->m_keyEdited)
                stored();
        });
}

bool AIStore::writeFile()
{
    QJsonObject object {
        {kEnabledKey, m_enabled},
        {kBaseURLKey, HorizontalWhitespace::trimmed(m_baseURL).toString()},
        {kModelKey, HorizontalWhitespace::trimmed(m_model).toString()},
    };
    if (m_unmovedLegacyKey)
        object.insert(kLegacyKeyKey, *m_unmovedLegacyKey);
    const bool written = ConfigFiles::writeJSON(object, m_url, m_alerts);
    m_notifications.post(QString::fromLatin1(kAIChangedNotification));
    return written;
}

bool AIStore::save()
{
    const QString key = HorizontalWhitespace::trimmed(m_apiKey).toString();
    bool keyHandled = true;
    if (!key.isEmpty()) {
        const std::optional<QString> destination = BoundSecret::endpointDestination(m_baseURL);
        if (!destination) {
            logLine("Brevane AI: no usable base URL, so the API key was not saved");
            keyHandled = false;
        } else if (!m_keyEdited && m_keyDestination && *m_keyDestination != *destination) {
            // The endpoint changed but the key was not typed for it: never send it there.
            logLine("Brevane AI: endpoint changed without re-entering the key; not moving it");
            assignApiKey(QString());
            setKeyWithheld(true);
        } else if (m_keychain.save(BoundSecret {key, *destination}.encoded(), account())) {
            // What the keyring answers for the load no longer counts.
            ++m_keyGeneration;
            m_keyLoading = false;
            setKeyDestination(destination);
            setKeyWithheld(false);
            m_unmovedLegacyKey.reset();
        } else {
            keyHandled = false;
        }
    } else if (!m_keyWithheld && !m_keyLoading) {
        // The user cleared the key: that also drops one still waiting in ai.json.
        (void)m_keychain.remove(account());
        setKeyDestination(std::nullopt);
        m_unmovedLegacyKey.reset();
    }

    const bool written = writeFile();
    m_keyEdited = false;
    return written && keyHandled;
}

AIConfig AIStore::config() const
{
    const std::optional<QString> destination = BoundSecret::endpointDestination(m_baseURL);
    const bool keyFits = m_keyDestination && destination && *m_keyDestination == *destination;
    return AIConfig {m_enabled, m_baseURL, keyFits ? m_apiKey : QString(), m_model};
}

std::optional<QString> AIStore::endpointHost() const
{
    if (HorizontalWhitespace::trimmed(m_baseURL).toString().isEmpty())
        return std::nullopt;
    const std::optional<QUrl> url = AIEndpoint::parsedBaseURL(m_baseURL);
    if (!url || url->host().isEmpty())
        return std::nullopt;
    return url->host();
}

bool AIStore::endpointRejected() const
{
    return !HorizontalWhitespace::trimmed(m_baseURL).toString().isEmpty()
        && !AIEndpoint::isAcceptable(m_baseURL);
}

void AIStore::suggestReplies(const QString &text, const QString &sender, const AIConfig &config,
    AIReplySuggester::Completion completion, const QUuid &cardID)
{
    m_suggester.suggest(text, sender, config, std::move(completion), cardID);
}

void AIStore::setRequestTimeoutForTesting(std::chrono::milliseconds timeout)
{
    m_suggester.setTimeoutForTesting(timeout);
}

} // namespace brevane
