/*
 * Keeps typed settings in memory and mirrors them to one JSON file. normalized() reduces an
 * incoming value to one of a few stored types, encode() and decode() carry those types to and from
 * tagged JSON, and the typed readers convert them on the way out. m_values holds what was set and
 * m_registered the fallbacks; object() looks in that order. The constructor loads the file once,
 * and later changes rewrite it whole through writeLocked() while m_mutex is held.
 */
#include "platform/defaults/user_defaults.h"

#include "platform/alerts/user_alerts.h"
#include "platform/dispatch/main_queue.h"
#include "platform/files/atomic_file.h"
#include "platform/logging/logging.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QMetaType>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <memory>

namespace brevane {
namespace {

// ---- Values in their stored forms ------------------------------------------

// The stored form of `value`, or none when the store cannot keep its type.
std::optional<QVariant> normalized(const QVariant &value)
{
    // encode() and the typed readers test only for the types this switch produces, so a new stored
    // type needs its own case in encode() and decode() as well.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QVariant(value.toLongLong());
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // An unsigned number above 2^63 - 1 has no qint64 form. It is refused, because a plain
        // cast would turn 9223372036854775808 into a negative number.
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(qint64(number));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QString:
        return QVariant(value.toString());
    case QMetaType::QByteArray:
        return QVariant(value.toByteArray());
    // String lists take the same form as general lists, so there is one list type to encode and to
    // check for; stringArray() turns it back.
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString &element : value.toStringList())
            list.append(element);
        return QVariant(list);
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &element : value.toList()) {
            // Nested values are converted by the same rules, and one refused element refuses the
            // whole list, however deep it sits.
            const std::optional<QVariant> stored = normalized(element);
            if (!stored)
                return std::nullopt;
            list.append(*stored);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        // toMap() turns a hash into a map too, so both types share the loop below.
        const QVariantMap source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it) {
            const std::optional<QVariant> stored = normalized(it.value());
            if (!stored)
                return std::nullopt;
            map.insert(it.key(), *stored);
        }
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

// ---- The JSON form ---------------------------------------------------------

QJsonObject tagged(const char *type, const QJsonValue &value)
{
    return QJsonObject {{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("value"), value}};
}

// Wraps a stored value with its type name, recursing into lists and dictionaries. The integer 42
// becomes {"type": "integer", "value": "42"}, and a list holding it becomes an "array" whose one
// element is that object.
QJsonObject encode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return tagged("bool", value.toBool());
    case QMetaType::LongLong:
        return tagged("integer", QString::number(value.toLongLong()));
    case QMetaType::Double: {
        const double number = value.toDouble();
        // JSON numbers cannot express not-a-number or the infinities, so these go out as strings
        // that decode() maps back.
        if (std::isnan(number))
            return tagged("double", QStringLiteral("nan"));
        if (std::isinf(number))
            return tagged("double", number > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
        if (number == 0 && std::signbit(number))
            return tagged("double", QStringLiteral("-0")); // JSON writers drop the sign of zero
        return tagged("double", number);
    }
    case QMetaType::QString:
        return tagged("string", value.toString());
    case QMetaType::QByteArray:
        return tagged("data", QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &element : value.toList())
            array.append(encode(element));
        return tagged("array", array);
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), encode(it.value()));
        return tagged("dictionary", object);
    }
    default:
        // m_values is filled only from normalized() and decode(), and neither returns another
        // type. A path that put a raw QVariant there would break this.
        Q_UNREACHABLE(); // only stored forms reach here
        return {};
    }
}

// The inverse of encode(). None means that the JSON does not have the expected shape; a bad value
// inside a list or dictionary fails everything around it, up to the file that load() is reading.
std::optional<QVariant> decode(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // Exactly two members are accepted, so an object with an additional one is refused too.
    if (object.size() != 2 || !object.value(QStringLiteral("type")).isString()
        || !object.contains(QStringLiteral("value")))
        return std::nullopt;
    const QString type = object.value(QStringLiteral("type")).toString();
    const QJsonValue value = object.value(QStringLiteral("value"));

    if (type == QLatin1String("bool") && value.isBool())
        return QVariant(value.toBool());
    if (type == QLatin1String("integer")) {
        if (value.isString()) {
            bool ok = false;
            // ok turns false for empty text, for stray characters and for numbers outside the
            // qint64 range.
            const qint64 number = value.toString().toLongLong(&ok);
            return ok ? std::optional(QVariant(number)) : std::nullopt;
        }
        // A hand-written JSON integer, exact only up to 2^53.
        constexpr double kExact = 9007199254740992.0;
        // A value that is no number becomes not-a-number here. The test below takes whole numbers
        // only: 3.0 gives 3, while 2.5 differs from its truncation 2 and is refused.
        const double number = value.toDouble(std::nan(""));
        if (value.isDouble() && number == std::trunc(number) && std::abs(number) <= kExact)
            return QVariant(qint64(number));
        return std::nullopt;
    }
    if (type == QLatin1String("double")) {
        if (value.isDouble())
            return QVariant(value.toDouble());
        // toString() gives an empty string for a value that is not a string, which matches none of
        // the names below and ends in a refusal.
        const QString text = value.toString();
        if (text == QLatin1String("nan"))
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (text == QLatin1String("inf"))
            return QVariant(std::numeric_limits<double>::infinity());
        if (text == QLatin1String("-inf"))
            return QVariant(-std::numeric_limits<double>::infinity());
        if (text == QLatin1String("-0"))
            return QVariant(-0.0);
        return std::nullopt;
    }
    if (type == QLatin1String("string") && value.isString())
        return QVariant(value.toString());
    if (type == QLatin1String("data") && value.isString()) {
        // Without the abort option, characters outside the alphabet would be skipped and altered
        // bytes returned as if they were the stored data.
        const auto bytes = QByteArray::fromBase64Encoding(
            value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return bytes ? std::optional(QVariant(*bytes)) : std::nullopt;
    }
    if (type == QLatin1String("array") && value.isArray()) {
        QVariantList list;
        for (const QJsonValue &element : value.toArray()) {
            const std::optional<QVariant> decoded = decode(element);
            if (!decoded)
                return std::nullopt;
            list.append(*decoded);
        }
        return QVariant(list);
    }
    if (type == QLatin1String("dictionary") && value.isObject()) {
        QVariantMap map;
        const QJsonObject entries = value.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const std::optional<QVariant> decoded = decode(it.value());
            if (!decoded)
                return std::nullopt;
            map.insert(it.key(), *decoded);
        }
        return QVariant(map);
    }
    // Reached by an unknown type name and by a known one whose value has the wrong JSON type, such
    // as "string" with a number.
    return std::nullopt;
}

// ---- Text conversions of the typed readers ---------------------------------

bool stringBool(const QString &text)
{
    // Skips blanks, one sign and leading zeros, then judges the first character left. " -007"
    // stops at 7 and is true, "no" stops at n and is false, and "000" runs out and is false.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar first = text.at(i);
    return first == u'Y' || first == u'y' || first == u'T' || first == u't'
        || (first >= u'1' && first <= u'9');
}

qint64 clampedInteger(double number)
{
    if (std::isnan(number))
        return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    // Casting a double outside the qint64 range is undefined, so both ends are cut off before the
    // cast.
    if (number >= kLimit)
        return std::numeric_limits<qint64>::max();
    // Strictly less here, because -2^63 itself is the smallest qint64 and converts exactly.
    if (number < -kLimit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(number); // truncates toward zero
}

qint64 stringInteger(const QString &text)
{
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?[0-9]+)"));
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch())
        return 0;
    const QString digits = match.captured(1);
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    // The match holds only an optional sign and digits, so a failed conversion means overflow. The
    // result then saturates by sign: "99999999999999999999" gives the largest qint64.
    if (ok)
        return number;
    return digits.startsWith(u'-') ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

double stringDouble(const QString &text)
{
    // The exponent counts only when it has digits: "1.5e3x" yields 1.5e3, or 1500, while "2em"
    // yields 2. A lone "." does not match and gives 0.
    static const QRegularExpression leading(
        QStringLiteral("^\\s*([+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)"));
    const QRegularExpressionMatch match = leading.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

// ---- Files -----------------------------------------------------------------

QString unreadableLine(const QString &path)
{
    return QStringLiteral("Brevane: user defaults at %1 could not be read; starting empty").arg(path);
}

} // namespace

UserDefaults::UserDefaults(QString filePath)
    : m_filePath(std::move(filePath))
{
    // No lock is taken for this call, as no other thread can hold the object before its
    // constructor ends.
    load();
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::setAlerts(std::weak_ptr<UserAlerts> alerts)
{
    QMutexLocker lock(&m_mutex);
    m_alerts = std::move(alerts);
}

QString UserDefaults::filePath() const
{
    return m_filePath;
}

void UserDefaults::load()
{
    QFile file(m_filePath);
    // A missing file is a normal first start, so it causes neither a warning nor a ".damaged"
    // copy.
    if (!file.exists())
        return;
    bool readable = false;
    std::optional<QByteArray> content;
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error {};
        content = file.readAll();
        // The error state is taken before close(), which can reset it.
        const bool complete = file.error() == QFileDevice::NoError;
        file.close();
        // Bytes cut short by a read error are dropped, so that a partial copy is not kept below as
        // the user's file.
        if (!complete)
            content.reset();
        const QJsonDocument document = QJsonDocument::fromJson(content.value_or(QByteArray()), &error);
        if (complete && error.error == QJsonParseError::NoError && document.isObject()) {
            QVariantMap values;
            const QJsonObject object = document.object();
            readable = true;
            // Stops at the first entry that cannot be decoded. Entries collect in a local map and
            // reach m_values only when all of them succeeded, so the store starts either complete
            // or empty.
            for (auto it = object.begin(); it != object.end() && readable; ++it) {
                const std::optional<QVariant> value = decode(it.value());
                readable = value.has_value();
                if (value)
                    values.insert(it.key(), *value);
            }
            if (readable)
                m_values = values;
        }
    }
    if (readable)
        return;

    // Keep what the user had, where a person can find it, before the next
    // change overwrites the file.
    const QString copy = m_filePath + QStringLiteral(".damaged");
    // content is empty when the file could not be opened or fully read; there is nothing to copy
    // then, and only the log line remains.
    if (content) {
        QFile::remove(copy);
        (void)AtomicFile::write(copy, *content);
    }
    qCWarning(lcPlatform, "%s", qUtf8Printable(unreadableLine(m_filePath)));
}

// The caller must hold m_mutex. The mutex is not recursive, so calling a public member that locks
// from here would deadlock. Holding it during the write also keeps the files in the same order as
// the changes.
bool UserDefaults::writeLocked()
{
    QJsonObject object;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        object.insert(it.key(), encode(it.value()));
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Indented);

    const std::optional<AtomicFile::WriteError> error = AtomicFile::write(m_filePath, json);
    // The earlier outcome has to be saved before the flag is replaced, since the alert depends on
    // the change between them. For the outcomes fail, fail, good, fail, the alert is queued at the
    // first and the fourth.
    const bool wasFailing = m_writeFailing;
    m_writeFailing = error.has_value();
    if (!error)
        return true;

    const QString reason = error->description();
    qCWarning(lcPlatform, "Brevane: user defaults at %s could not be written (%s)",
        qUtf8Printable(m_filePath), qUtf8Printable(reason));
    // Settings change one by one (a slider, a row of switches): a person is
    // told once when saving starts to fail, not at every change, and again
    // only after a save has worked in between. The values stay in memory and
    // every change writes them all again.
    if (!wasFailing) {
        const QString fileName = QFileInfo(m_filePath).fileName();
        // The lambda captures copies and not this, so it does not depend on the store still
        // existing. Queuing also keeps the alert out of the section that holds m_mutex.
        MainQueue::async([alerts = m_alerts, fileName, reason] {
            showWarning(alerts, QStringLiteral("Brevane couldn't save your settings"),
                QStringLiteral("Writing ") + fileName + QStringLiteral(" failed: ") + reason);
        });
    }
    return false;
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QMutexLocker lock(&m_mutex);
    // Entries are judged one by one: a refused type is logged and skipped while the others are
    // still registered, unlike setValues(), which is all or nothing.
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        if (const std::optional<QVariant> value = normalized(it.value()))
            m_registered.insert(it.key(), *value);
        else
            qCWarning(lcPlatform, "Brevane: user defaults cannot register a %s under %s",
                it.value().metaType().name(), qUtf8Printable(it.key()));
    }
}

QVariant UserDefaults::object(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    // Presence decides, not content, so a stored false, 0 or empty string still hides the
    // registered default.
    if (const auto it = m_values.constFind(key); it != m_values.cend())
        return *it;
    return m_registered.value(key);
}

bool UserDefaults::boolValue(const QString &key) const
{
    // object() locks and returns a copy, so this and the other typed readers convert without
    // holding the mutex.
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        // Not-a-number compares unequal to zero and therefore reads as true.
        return value.toDouble() != 0.0;
    case QMetaType::QString:
        return stringBool(value.toString());
    // An absent key arrives as an invalid QVariant and ends here, together with lists,
    // dictionaries and data.
    default:
        return false;
    }
}

qint64 UserDefaults::integerValue(const QString &key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        // Handles what a plain cast cannot: -2.7 gives -2, 1e300 gives the largest qint64.
        return clampedInteger(value.toDouble());
    case QMetaType::QString:
        return stringInteger(value.toString());
    default:
        return 0;
    }
}

double UserDefaults::doubleValue(const QString &key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong:
        // Integers beyond 2^53 may be rounded to a neighbouring double: 9007199254740993 reads as
        // 9007199254740992.
        return static_cast<double>(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return stringDouble(value.toString());
    default:
        return 0.0;
    }
}

std::optional<QString> UserDefaults::stringValue(const QString &key) const
{
    const QVariant value = object(key);
    // Unlike the number readers, this does not convert: a stored integer 5 gives none, not "5".
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> UserDefaults::stringArray(const QString &key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    // An empty stored list gives an empty QStringList, which callers can tell apart from none.
    QStringList strings;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString &key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    // Tested before normalized(), which would refuse an invalid QVariant as an unsupported type
    // instead of removing the key.
    if (!value.isValid())
        return removeValue(key);
    const std::optional<QVariant> stored = normalized(value);
    if (!stored) {
        qCWarning(lcPlatform, "Brevane: user defaults cannot store a %s under %s", value.metaType().name(),
            qUtf8Printable(key));
        return false;
    }
    QMutexLocker lock(&m_mutex);
    // The value goes in before the write and is not taken back if the write fails, so readers see
    // it at once and the next write includes it.
    m_values.insert(key, *stored);
    return writeLocked();
}

bool UserDefaults::setValues(const QVariantMap &values)
{
    // Works in two steps: the loop sorts the entries into local containers without touching the
    // store, so a refusal can return with nothing changed; then removals and insertions are
    // applied under one lock.
    QVariantMap stored;
    QStringList removed;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!it.value().isValid()) {
            removed.append(it.key());
            continue;
        }
        const std::optional<QVariant> value = normalized(it.value());
        if (!value) {
            qCWarning(lcPlatform, "Brevane: user defaults cannot store a %s under %s",
                it.value().metaType().name(), qUtf8Printable(it.key()));
            return false;
        }
        stored.insert(it.key(), *value);
    }
    QMutexLocker lock(&m_mutex);
    for (const QString &key : std::as_const(removed))
        m_values.remove(key);
    // Inserting a map replaces the keys it contains and leaves other keys alone. With {a: 1, b: 2}
    // in the store, setting {b: 3} leaves {a: 1, b: 3}.
    m_values.insert(stored);
    return writeLocked();
}

bool UserDefaults::removeValue(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    if (m_values.remove(key) > 0)
        return writeLocked();
    // The key was not set, so nothing is written. After a failed write the file still lacks
    // earlier changes, which is why the answer comes from the last outcome.
    return !m_writeFailing;
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

} // namespace brevane
