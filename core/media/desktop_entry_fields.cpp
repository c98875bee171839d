/*
 * Scans a desktop file line by line and keeps the first `Name` and the first `Icon` of its main
 * group.
 */
#include "core/media/desktop_entry_fields.h"

#include <QList>

namespace brevane::DesktopEntryFields {

Fields read(QStringView text)
{
    Fields fields;
    bool inEntryGroup = false;
    bool seenName = false;
    bool seenIcon = false;
    for (QStringView line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            // Keys of later groups (actions) must not replace the entry's own.
            inEntryGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inEntryGroup || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        // Cutting at the first "=" lets values contain more of them. A translated key such as
        // "Name[de]" fails the exact comparison below and is skipped.
        const QStringView key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed().toString();
        // The flag, not an empty value, marks the key as seen, so an empty first `Name` still
        // blocks later ones.
        if (key == u"Name" && !seenName) {
            fields.name = value;
            seenName = true;
        } else if (key == u"Icon" && !seenIcon) {
            fields.icon = value;
            seenIcon = true;
        }
    }
    return fields;
}

} // namespace brevane::DesktopEntryFields
