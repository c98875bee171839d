/*
 * Puts a derived emoji font in front of the application font's families. install() gets a cached
 * copy from copyOf(), registers it with the font database and only then changes the font, so a
 * failure at an earlier step leaves the font as it was. It also keeps the families that were there
 * before, which textFamily() reads to name the text font alone. Both work on the application's
 * font, so the QGuiApplication has to exist first.
 */
#include "app/surface/emoji_font.h"

#include "core/surface/emoji_font_map.h"
#include "platform/files/atomic_file.h"
#include "platform/logging/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// Empty until an install succeeds, which textFamily() takes as the sign to ask the application
// font itself.
QStringList &installedTextFamilies()
{
    static QStringList families;
    return families;
}

QStringList familiesOf(const QFont &font)
{
    return font.families().isEmpty() ? QStringList {font.family()} : font.families();
}

// The copy of `source` in `folder`, made when missing: named after the source's size and time, so that
// an updated font is copied again, and the copies of older ones are removed.
QString copyOf(const QFileInfo &source, const QString &folder)
{
    const QString name =
        QStringLiteral("emoji-%1-%2.ttf").arg(source.size()).arg(source.lastModified().toSecsSinceEpoch());
    const QString path = folder + u'/' + name;
    // A missing file has size 0 too, so one test covers both a missing and an empty copy.
    if (QFileInfo(path).size() > 0)
        return path;
    QFile file(source.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray copy = EmojiFontMap::derive(file.readAll(), QString::fromLatin1(EmojiFont::kFamily));
    if (copy.isEmpty()) {
        qCWarning(lcSurface).noquote() << u"Brevane emoji: "_s + source.filePath()
                + u" is not a font whose character map Brevane reads; emoji are drawn by the text font"_s;
        return {};
    }
    if (const auto error = AtomicFile::write(path, copy)) {
        qCWarning(lcSurface).noquote()
            << u"Brevane emoji: could not write "_s + path + u": "_s + error->description();
        return {};
    }
    // Runs only once the new copy is written, so a failed write leaves the older copies in place.
    for (const QString &old : QDir(folder).entryList({QStringLiteral("emoji-*.ttf")}, QDir::Files)) {
        if (old != name)
            QFile::remove(folder + u'/' + old);
    }
    return path;
}

} // namespace

EmojiFont::EmojiFont(QObject *parent)
    : QObject(parent)
{ }

QString EmojiFont::systemFontPath()
{
    return QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
}

bool EmojiFont::install(const QString &sourcePath, const QString &cacheFolder)
{
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        return false;
    const QString copy = copyOf(source, cacheFolder);
    if (copy.isEmpty())
        return false;
    const int id = QFontDatabase::addApplicationFont(copy);
    if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(QString::fromLatin1(kFamily)))
        return false;
    QFont font = QGuiApplication::font();
    const QStringList text = familiesOf(font);
    // Taken before the emoji family goes in front; otherwise textFamily() would name the emoji
    // copy.
    installedTextFamilies() = text;
    font.setFamilies(QStringList {QString::fromLatin1(kFamily)} + text);
    QGuiApplication::setFont(font);
    return true;
}

QString EmojiFont::textFamily()
{
    const QStringList families =
        installedTextFamilies().isEmpty() ? familiesOf(QGuiApplication::font()) : installedTextFamilies();
    return families.value(0);
}

} // namespace brevane
