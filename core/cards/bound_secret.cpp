#include "core/cards/bound_secret.h"

#include "core/base/horizontal_whitespace.h"
#include "core/cards/ai_endpoint.h"

#include <QChar>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringView>
#include <QUrl>

namespace brevane {

namespace {

const QString kBoundKey = QStringLiteral("brevaneBound");
const QString kSecretKey = QStringLiteral("secret");
const QString kToKey = QStringLiteral("to");

bool isValidBoundObject(const QJsonObject &object)
{
    const QJsonValue version = object.value(kBoundKey);
    const QJsonValue to = object.value(kToKey);
    const QJsonValue secret = object.value(kSecretKey);
    // Any JSON number equal to 1 (1, 1.0, 1e0); true and "1" are not numbers.
    return version.isDouble() && version.toDouble() == 1.0 && to.isString() && !to.toString().isEmpty()
        && secret.isString();
}

} // namespace

std::optional<BoundSecret> BoundSecret::Stored::boundSecret() const
{
    if (m_kind != Kind::bound)
        return std::nullopt;
    return m_bound;
}

std::optional<QString> BoundSecret::Stored::unboundText() const
{
    if (m_kind != Kind::unbound)
        return std::nullopt;
    return m_unbound;
}

QString BoundSecret::encoded() const
{
    // QJsonObject keeps its keys sorted, so the compact form reads brevaneBound, secret, to.
    QJsonObject object;
    object.insert(kBoundKey, 1);
    object.insert(kSecretKey, secret);
    object.insert(kToKey, destination);
    QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    // The stored form escapes slashes. Outside strings the text has none, and Qt's own
    // escapes never contain one, so every "/" here is a character of a string value.
    text.replace(u'/', QStringLiteral("\\/"));
    return text;
}

BoundSecret::Stored BoundSecret::decode(const QString &stored)
{
    if (!stored.startsWith(u'{'))
        return Stored::unbound(stored);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Stored::unbound(stored);
    const QJsonObject object = document.object();
    // Only a text without the marker can be a password from before binding. With the
    // marker but malformed, its destination is unknown: never hand it out as legacy.
    if (!object.contains(kBoundKey))
        return Stored::unbound(stored);
    if (!isValidBoundObject(object))
        return Stored::unusable();
    return Stored::bound(BoundSecret {object.value(kSecretKey).toString(), object.value(kToKey).toString()});
}

std::optional<QString> BoundSecret::secretFor(const QString &stored, const QString &destination)
{
    const Stored decoded = decode(stored);
    switch (decoded.kind()) {
    case Stored::Kind::bound: {
        const BoundSecret bound = *decoded.boundSecret();
        if (bound.destination == destination)
            return bound.secret;
        return std::nullopt;
    }
    case Stored::Kind::unbound:
        return decoded.unboundText();
    case Stored::Kind::unusable:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> BoundSecret::emailDestination(const QString &host, quint16 port)
{
    const QString normalised = HorizontalWhitespace::trimmed(host).toString().toLower();
    if (normalised.isEmpty())
        return std::nullopt;
    return QStringLiteral("imaps://") + normalised + u':' + QString::number(port);
}

std::optional<QString> BoundSecret::endpointDestination(const QString &baseURL)
{
    const std::optional<QUrl> url = AIEndpoint::parsedBaseURL(baseURL);
    if (!url)
        return std::nullopt;
    const QString scheme = url->scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        return std::nullopt;
    // The encoded host is the name actually looked up: an international name in its
    // ASCII form, an IPv6 zone with its "%" escaped.
    QString host = url->host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return std::nullopt;
    // Brackets keep the port apart from an IPv6 address, as in the URL itself.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    const int port = url->port(scheme == u"https" ? 443 : 80);
    QString path = url->path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    return scheme + QStringLiteral("://") + host + u':' + QString::number(port) + path;
}

} // namespace brevane
