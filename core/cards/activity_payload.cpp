#include "core/cards/activity_payload.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringView>

#include <cmath>

namespace brevane {
namespace {

// Qt's parser lets "\ud800" through as a lone surrogate. Such a string is not
// text: it cannot be shown, spoken or written back out as UTF-8, so a body
// holding one is malformed like any other undecodable string.
bool isWellFormed(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// Reads one optional key into `out`. False when the key holds the wrong JSON
// type, which rejects the body; null counts as absent.
bool readString(const QJsonObject &object, QLatin1StringView key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    QString text = value.toString();
    if (!isWellFormed(text))
        return false;
    out = std::move(text);
    return true;
}

bool readNumber(const QJsonObject &object, QLatin1StringView key, std::optional<double> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    // Integers arrive as doubles too. The parser already refuses numbers that
    // overflow a double; the finiteness check keeps that true whatever it does.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return false;
    out = value.toDouble();
    return true;
}

bool readBool(const QJsonObject &object, QLatin1StringView key, std::optional<bool> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

} // namespace

std::optional<ActivityPayload> ActivityPayload::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    ActivityPayload payload;
    const QJsonValue title = object.value(QLatin1StringView("title"));
    if (!title.isString() || !isWellFormed(title.toString()))
        return std::nullopt;
    payload.title = title.toString();

    using L = QLatin1StringView;
    const bool ok = readString(object, L("message"), payload.message)
        && readString(object, L("body"), payload.body) && readString(object, L("symbol"), payload.symbol)
        && readNumber(object, L("duration"), payload.duration)
        && readBool(object, L("persistent"), payload.persistent)
        && readString(object, L("replyHandle"), payload.replyHandle)
        && readString(object, L("openURL"), payload.openURL)
        && readString(object, L("priority"), payload.priority);
    if (!ok)
        return std::nullopt;
    return payload;
}

} // namespace brevane
