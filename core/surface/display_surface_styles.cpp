/*
 * Converts the stored style dictionary to and from a plain string map, and looks up one display's
 * style in it. Bad data is never reported: decode answers with an empty map and style with the
 * default.
 */
#include "core/surface/display_surface_styles.h"

#include <QMetaType>
#include <QVariantHash>

namespace brevane::DisplaySurfaceStyles {

namespace {

// A template because QVariantMap and QVariantHash share the iterator interface but no base class.
// The result is a QMap either way, so entries come out ordered by key.
template<typename Dictionary>
QMap<QString, QString> strings(const Dictionary &dictionary)
{
    QMap<QString, QString> out;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        // Only a real string counts: a number that QVariant could turn into text still spoils the whole
        // dictionary.
        if (it.value().typeId() != QMetaType::QString)
            return {};
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

} // namespace

QString defaultsKey()
{
    return QStringLiteral("displaySurfaceStyles");
}

QMap<QString, QString> decode(const QVariant &stored)
{
    switch (stored.typeId()) {
    case QMetaType::QVariantMap:
        return strings(stored.toMap());
    case QMetaType::QVariantHash:
        return strings(stored.toHash());
    default:
        return {};
    }
}

QVariantMap encode(const QMap<QString, QString> &styles)
{
    QVariantMap out;
    for (auto it = styles.cbegin(); it != styles.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

SurfaceStyle style(const QMap<QString, QString> &styles, const QString &displayKey, bool hasNotch)
{
    const auto entry = styles.constFind(displayKey);
    if (entry != styles.cend()) {
        // A stored text that names no style falls through to the default, exactly like a missing
        // entry; the entry itself stays untouched.
        if (const auto stored = surfaceStyleFromRawValue(*entry))
            return *stored;
    }
    return defaultSurfaceStyle(hasNotch);
}

} // namespace brevane::DisplaySurfaceStyles
