/*
 * Rebuilds a font file in memory. derive splits it into tables, swaps in a filtered character map
 * and a new name table, sorts the tables and writes a fresh directory with the data behind it.
 * keptGroups asks keeps about the mapped code points, and characterMap writes the survivors back,
 * along with the variation subtable when one is found. Reads past the end give no value, which
 * derive turns into an empty result wherever the piece is required.
 */
#include "core/surface/emoji_font_map.h"

#include <QList>
#include <QtEndian>

#include <algorithm>
#include <optional>

namespace brevane::EmojiFontMap {

namespace {

struct Table
{
    quint32 tag = 0;
    QByteArray data;
};

struct Group
{
    quint32 first = 0;
    quint32 last = 0;
    quint32 glyph = 0;
};

// Packs four characters with the first in the highest byte, so "cmap" is 0x636D6170 and compares
// equal to a tag read by read32. The array size of 5 counts the terminating zero, so a literal of
// another length does not compile.
constexpr quint32 tagOf(const char (&name)[5])
{
    return quint32(quint8(name[0])) << 24 | quint32(quint8(name[1])) << 16 | quint32(quint8(name[2])) << 8
        | quint32(quint8(name[3]));
}

// Big-endian reads that say when they would run past the end.
std::optional<quint32> read32(const QByteArray &data, qsizetype at)
{
    if (at < 0 || at + 4 > data.size())
        return std::nullopt;
    return qFromBigEndian<quint32>(data.constData() + at);
}

std::optional<quint16> read16(const QByteArray &data, qsizetype at)
{
    if (at < 0 || at + 2 > data.size())
        return std::nullopt;
    return qFromBigEndian<quint16>(data.constData() + at);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

// Reads the table count at byte 4, then 16-byte records from byte 12: tag, checksum, offset,
// length. The checksum is skipped because derive computes new ones. One bad record rejects the
// whole font.
std::optional<QList<Table>> tablesOf(const QByteArray &font)
{
    const std::optional<quint16> count = read16(font, 4);
    if (!count)
        return std::nullopt;
    QList<Table> tables;
    for (int i = 0; i < *count; ++i) {
        const qsizetype record = 12 + 16 * qsizetype(i);
        const auto tag = read32(font, record);
        const auto offset = read32(font, record + 8);
        const auto length = read32(font, record + 12);
        // The sum is taken in qsizetype so that, where that is 64 bits wide, two large 32-bit
        // values cannot wrap around and pass the test.
        if (!tag || !offset || !length || qsizetype(*offset) + qsizetype(*length) > font.size())
            return std::nullopt;
        tables.append({*tag, font.mid(*offset, *length)});
    }
    return tables;
}

// The subtable of a character map with that format, as its own bytes.
std::optional<QByteArray> subtable(const QByteArray &cmap, quint16 format)
{
    const std::optional<quint16> count = read16(cmap, 2);
    if (!count)
        return std::nullopt;
    for (int i = 0; i < *count; ++i) {
        const auto offset = read32(cmap, 4 + 8 * qsizetype(i) + 4);
        // An offset past the end makes read16 return no value, which also compares unequal to the
        // format, so such a record is passed over rather than failing the search.
        if (!offset || read16(cmap, *offset) != format)
            continue;
        // Formats 12 and 14 give their length as 32 bits: after a reserved half for 12, at once for 14.
        const auto length = read32(cmap, *offset + (format == 12 ? 4 : 2));
        if (!length || qsizetype(*offset) + qsizetype(*length) > cmap.size())
            return std::nullopt;
        return cmap.mid(*offset, *length);
    }
    return std::nullopt;
}

std::optional<QList<Group>> keptGroups(const QByteArray &format12)
{
    const std::optional<quint32> count = read32(format12, 12);
    // This one check covers every group, which is why the reads in the loop are dereferenced
    // without testing.
    if (!count || 16 + qsizetype(*count) * 12 > format12.size())
        return std::nullopt;
    QList<Group> kept;
    for (quint32 i = 0; i < *count; ++i) {
        const qsizetype at = 16 + qsizetype(i) * 12;
        const Group group {*read32(format12, at), *read32(format12, at + 4), *read32(format12, at + 8)};
        // The limit of 0x10FFFF also ends the loop for a group whose last is 0xFFFFFFFF, where the
        // first condition alone would stay true forever. A group with first above last yields
        // nothing.
        for (quint32 codePoint = group.first; codePoint <= group.last && codePoint <= 0x10FFFF; ++codePoint) {
            if (!keeps(char32_t(codePoint)))
                continue;
            const quint32 glyph = group.glyph + (codePoint - group.first);
            // Extends the previous run only when both code point and glyph continue it. A group
            // 0x22FE to 0x2301 starting at glyph 10 loses its first two code points: 0x2300 opens
            // a run at glyph 12, then 0x2301 with glyph 13 extends it.
            if (!kept.isEmpty() && kept.last().last + 1 == codePoint
                && kept.last().glyph + (codePoint - kept.last().first) == glyph) {
                kept.last().last = codePoint;
            } else {
                kept.append({codePoint, codePoint, glyph});
            }
        }
    }
    return kept;
}

// Writes a whole cmap table: header, encoding records, the variation subtable if given, then the
// format 12 subtable. Groups are written in the order received, and format 12 requires them
// ascending by code point.
QByteArray characterMap(const QList<Group> &groups, const std::optional<QByteArray> &variations)
{
    QByteArray format12;
    put16(format12, 12);
    put16(format12, 0);
    put32(format12, quint32(16 + groups.size() * 12));
    put32(format12, 0);
    put32(format12, quint32(groups.size()));
    for (const Group &group : groups) {
        put32(format12, group.first);
        put32(format12, group.last);
        put32(format12, group.glyph);
    }
    // Encoding records in order of platform and encoding: Unicode variation sequences (0, 5) before
    // Windows' full Unicode (3, 10).
    const quint16 count = variations ? 2 : 1;
    // Subtables start after the 4-byte header and 8 bytes per record: at 12 with one record, at 20
    // with two.
    const quint32 first = 4 + 8 * count;
    QByteArray cmap;
    put16(cmap, 0);
    put16(cmap, count);
    if (variations) {
        put16(cmap, 0);
        put16(cmap, 5);
        put32(cmap, first);
    }
    put16(cmap, 3);
    put16(cmap, 10);
    put32(cmap, first + (variations ? quint32(variations->size()) : 0));
    if (variations)
        cmap += *variations;
    cmap += format12;
    return cmap;
}

QByteArray nameTable(const QString &family)
{
    QString postScript;
    for (const QChar c : family) {
        // A PostScript name allows only printable ASCII without spaces or these delimiters, so
        // "Some Font" becomes "SomeFont".
        if (c.unicode() > 32 && c.unicode() < 127 && !QStringLiteral("[](){}<>/%").contains(c))
            postScript += c;
    }
    // Family, subfamily, full name, PostScript name; Windows, Unicode BMP, US English.
    const QList<std::pair<quint16, QString>> names {
        {1, family}, {2, QStringLiteral("Regular")}, {4, family}, {6, postScript}};
    QByteArray records;
    QByteArray strings;
    for (const auto &[id, text] : names) {
        QByteArray utf16;
        for (const QChar c : text)
            put16(utf16, c.unicode());
        put16(records, 3);
        put16(records, 1);
        put16(records, 0x409);
        put16(records, id);
        put16(records, quint16(utf16.size()));
        // The offset counts from the start of the string storage, so it is taken before this text
        // is appended. Lengths and offsets are in bytes: "Regular" takes 14.
        put16(records, quint16(strings.size()));
        strings += utf16;
    }
    QByteArray name;
    put16(name, 0);
    put16(name, quint16(names.size()));
    // String storage begins after the 6-byte header and four 12-byte records, at 54.
    put16(name, quint16(6 + records.size()));
    return name + records + strings;
}

// Sums the data as big-endian 32-bit words, letting the total wrap as the font format defines it.
quint32 checksum(const QByteArray &data)
{
    quint32 sum = 0;
    QByteArray padded = data;
    // The outer remainder turns a pad of 4 into 0: 5 bytes get 3 zeros, 8 bytes get none.
    padded.append((4 - padded.size() % 4) % 4, '\0');
    for (qsizetype at = 0; at < padded.size(); at += 4)
        sum += qFromBigEndian<quint32>(padded.constData() + at);
    return sum;
}

} // namespace

bool keeps(char32_t codePoint)
{
    return codePoint >= 0x2300 || codePoint == 0x200D;
}

QByteArray derive(const QByteArray &font, const QString &family)
{
    const std::optional<quint32> version = read32(font, 0);
    // Accepts single fonts only; a font collection starts with another tag and is refused.
    if (!version || (*version != 0x00010000 && *version != tagOf("true") && *version != tagOf("OTTO")))
        return {};
    std::optional<QList<Table>> tables = tablesOf(font);
    if (!tables)
        return {};
    const auto cmap =
        std::find_if(tables->begin(), tables->end(), [](const Table &t) { return t.tag == tagOf("cmap"); });
    if (cmap == tables->end())
        return {};
    const std::optional<QByteArray> format12 = subtable(cmap->data, 12);
    const std::optional<QList<Group>> groups = format12 ? keptGroups(*format12) : std::nullopt;
    if (!groups)
        return {};
    // The format 14 subtable is cut from the old map before the assignment replaces it, so no
    // separate copy is needed.
    cmap->data = characterMap(*groups, subtable(cmap->data, 14));
    const QByteArray name = nameTable(family);
    const auto names =
        std::find_if(tables->begin(), tables->end(), [](const Table &t) { return t.tag == tagOf("name"); });
    if (names != tables->end())
        names->data = name;
    else
        tables->append({tagOf("name"), name});
    // The directory must ascend by tag for readers that search it by halves. Sorting comes after
    // the name table may have been appended, and before any offset is computed.
    std::sort(tables->begin(), tables->end(), [](const Table &a, const Table &b) { return a.tag < b.tag; });

    // The header and directory, then each table at a four-byte boundary.
    const quint16 count = quint16(tables->size());
    // Finds the largest power of two not above the count, for the directory's search fields. Ten
    // tables give power 8 and selector 3, so the fields are 128, 3 and 32.
    quint16 power = 1;
    quint16 selector = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++selector;
    }
    QByteArray out;
    put32(out, *version);
    put16(out, count);
    put16(out, quint16(power * 16));
    put16(out, selector);
    put16(out, quint16(count * 16 - power * 16));
    quint32 offset = 12 + 16 * quint32(count);
    for (const Table &table : std::as_const(*tables)) {
        put32(out, table.tag);
        put32(out, checksum(table.data));
        put32(out, offset);
        put32(out, quint32(table.data.size()));
        // The directory records the unpadded length, but the next offset includes the padding. The
        // loop below must write the same order and padding, or the offsets would point into the
        // wrong table.
        offset += quint32(table.data.size() + (4 - table.data.size() % 4) % 4);
    }
    for (const Table &table : std::as_const(*tables)) {
        out += table.data;
        out.append((4 - table.data.size() % 4) % 4, '\0');
    }
    return out;
}

} // namespace brevane::EmojiFontMap
