#include "platform/contacts/vcard_contact.h"

#include "platform/contacts/vdir_contacts_store.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace brevane {
namespace {

QString vcardText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The name as a contact list shows it: the formatted name, else the parts of
// the structured one in reading order.
QString vcardFullName(EContact *contact)
{
    const QString formatted =
        vcardText(static_cast<const char *>(e_contact_get_const(contact, E_CONTACT_FULL_NAME))).trimmed();
    if (!formatted.isEmpty())
        return formatted;
    auto *name = static_cast<EContactName *>(e_contact_get(contact, E_CONTACT_NAME));
    if (!name)
        return {};
    QStringList parts;
    for (const char *part : {name->prefixes, name->given, name->additional, name->family, name->suffixes}) {
        const QString text = vcardText(part).trimmed();
        if (!text.isEmpty())
            parts << text;
    }
    e_contact_name_free(name);
    return parts.join(QLatin1Char(' '));
}

// A photo the address-book service keeps as a file of its own: read only
// when it resolves inside the service's folder.
std::optional<QByteArray> serviceFile(const QString &path, const QString &folder)
{
    const QString inside = QFileInfo(folder).canonicalFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (inside.isEmpty() || !resolved.startsWith(inside + QLatin1Char('/')))
        return std::nullopt;
    QFile file(resolved);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    return bytes.isEmpty() ? std::nullopt : std::optional<QByteArray>(std::move(bytes));
}

// vCard 3 carries the bytes base64-encoded, vCard 4 as a data URL.
std::optional<QByteArray> vcardInlinePhoto(EContact *contact, const QString &photoFolder)
{
    std::optional<QByteArray> bytes;
    if (auto *photo = static_cast<EContactPhoto *>(e_contact_get(contact, E_CONTACT_PHOTO))) {
        if (photo->type == E_CONTACT_PHOTO_TYPE_INLINED && photo->data.inlined.data
            && photo->data.inlined.length > 0) {
            bytes = QByteArray(reinterpret_cast<const char *>(photo->data.inlined.data),
                qsizetype(photo->data.inlined.length));
        }
        e_contact_photo_free(photo);
    }
    if (bytes)
        return bytes;
    // The parser splits a value at commas, and a data URL has one.
    QByteArray uri;
    if (EVCardAttribute *attribute = e_vcard_get_attribute(E_VCARD(contact), EVC_PHOTO)) {
        for (GList *value = e_vcard_attribute_get_values(attribute); value; value = value->next)
            uri += (uri.isEmpty() ? "" : ",") + QByteArray(static_cast<const char *>(value->data));
    }
    if (uri.startsWith("file:") && !photoFolder.isEmpty())
        return serviceFile(QUrl::fromEncoded(uri).toLocalFile(), photoFolder);
    const qsizetype comma = uri.indexOf(',');
    if (uri.startsWith("data:") && comma > 0 && uri.left(comma).endsWith(";base64")) {
        const auto decoded =
            QByteArray::fromBase64Encoding(uri.mid(comma + 1), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && !decoded.decoded.isEmpty())
            bytes = decoded.decoded;
    }
    return bytes;
}

} // namespace

StoreContact contactFromEContact(EContact *contact, const QString &id, const QString &photoFolder)
{
    StoreContact out;
    out.id = id;
    out.name = vcardFullName(contact);
    // In the card's order, grouped attributes ("item1.TEL") included.
    for (GList *item = e_vcard_get_attributes(E_VCARD(contact)); item; item = item->next) {
        auto *attribute = static_cast<EVCardAttribute *>(item->data);
        const QByteArray name = QByteArray(e_vcard_attribute_get_name(attribute)).toUpper();
        if (name != "TEL" && name != "EMAIL")
            continue;
        char *raw = e_vcard_attribute_get_value(attribute);
        QString value = vcardText(raw).trimmed();
        g_free(raw);
        // vCard 4 may give a number as a tel: link.
        if (name == "TEL" && value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
            value = value.mid(4);
        if (value.isEmpty())
            continue;
        (name == "TEL" ? out.phones : out.emails) << value;
    }
    out.thumbnail = vcardInlinePhoto(contact, photoFolder);
    return out;
}

std::optional<StoreContact> contactFromVCard(const QByteArray &text, const QString &id)
{
    if (!text.trimmed().toUpper().startsWith("BEGIN:VCARD"))
        return std::nullopt;
    EContact *contact = e_contact_new_from_vcard(text.constData());
    if (!contact)
        return std::nullopt;
    StoreContact out = contactFromEContact(contact, id, {});
    g_object_unref(contact);
    return out;
}

} // namespace brevane
