/*
 * Finds out whether a URL scheme has a program on this desktop, in two separate ways. canOpen()
 * reads the desktop's files itself: first the association files, then single desktop entries,
 * stopping at the first match. An association counts only if a desktop file it names exists in one
 * of the applications folders, so a line left behind by a removed program does not count.
 * hasDefault() instead runs xdg-mime and waits for its output.
 */
#include "platform/desktop/scheme_handlers.h"

#include "platform/process/helper_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace brevane::SchemeHandlers {

namespace {

using namespace Qt::StringLiterals;

// Relative folders are dropped and the order is kept: "/opt/share:data:/usr/share/" gives
// /opt/share and /usr/share.
QStringList searchPath(const char *variable, const QString &fallback)
{
    QStringList folders;
    for (const QString &folder : qEnvironmentVariable(variable, fallback).split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    }
    return folders;
}

// An unset, empty or relative value gives the folder under the home folder. `underHome` is
// appended as it is, so it must begin with a slash.
QString homeFolder(const char *variable, const QString &underHome)
{
    const QString set = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(set) ? QDir::cleanPath(set) : QDir::homePath() + underHome;
}

// The folders of application entries, the user's first.
QStringList applicationFolders()
{
    // The user's folder must stay first: canOpen() treats applications.first() as the one to read
    // even when it has a cache.
    QStringList folders {homeFolder("XDG_DATA_HOME", u"/.local/share"_s) + u"/applications"_s};
    for (const QString &data : searchPath("XDG_DATA_DIRS", u"/usr/local/share:/usr/share"_s))
        folders << data + u"/applications"_s;
    return folders;
}

// Whether an entry of `ids` (";"-separated desktop file names) is installed in one of `folders`.
bool anyInstalled(const QString &ids, const QStringList &folders)
{
    for (const QString &id : ids.split(u';', Qt::SkipEmptyParts)) {
        for (const QString &folder : folders) {
            if (QFileInfo::exists(folder + u'/' + id.trimmed()))
                return true;
        }
    }
    return false;
}

// The entries named for `type` in the groups of an association file that add a handler.
bool associationNamesOne(const QString &path, const QString &type, const QStringList &folders)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Lines ahead of the first group header belong to no group and are passed over.
    bool adding = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Any other header, such as [Removed Associations], turns this off until the next one,
            // so a handler the user removed is not taken for one that was added.
            adding = line == u"[Default Applications]"_s || line == u"[Added Associations]"_s
                || line == u"[MIME Cache]"_s;
            continue;
        }
        // In "x-scheme-handler/foo=a.desktop;b.desktop;" the key is compared with `type` and the
        // list after the sign goes to anyInstalled(). Requiring a position above 0 skips lines
        // with no sign or no key.
        const qsizetype equals = line.indexOf(u'=');
        if (adding && equals > 0 && line.left(equals).trimmed() == type
            && anyInstalled(line.mid(equals + 1), folders))
            return true;
    }
    return false;
}

// A desktop entry in `folder` that declares `type` itself.
bool entryDeclares(const QString &folder, const QString &type)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList({u"*.desktop"_s}, QDir::Files | QDir::Readable)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            // 9 is the length of "MimeType=". The list is split before comparing, so
            // x-scheme-handler/tel does not match an entry that declares only
            // x-scheme-handler/telnet.
            if (line.startsWith(u"MimeType="_s) && line.mid(9).split(u';', Qt::SkipEmptyParts).contains(type))
                return true;
        }
    }
    return false;
}

} // namespace

bool canOpen(const QUrl &url)
{
    // The comparisons here and in the files are case-sensitive, so the scheme is matched in lower
    // case.
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http"_s || scheme == u"https"_s || scheme == u"file"_s)
        return true;
    if (scheme.isEmpty())
        return false;
    const QString type = u"x-scheme-handler/"_s + scheme;
    const QStringList applications = applicationFolders();
    QStringList associations {homeFolder("XDG_CONFIG_HOME", u"/.config"_s) + u"/mimeapps.list"_s};
    for (const QString &config : searchPath("XDG_CONFIG_DIRS", u"/etc/xdg"_s))
        associations << config + u"/mimeapps.list"_s;
    // Each applications folder may hold both a mimeapps.list and a mimeinfo.cache;
    // associationNamesOne() answers false for a file that cannot be opened, so none needs to
    // exist.
    for (const QString &folder : applications)
        associations << folder + u"/mimeapps.list"_s << folder + u"/mimeinfo.cache"_s;
    for (const QString &path : associations) {
        if (associationNamesOne(path, type, applications))
            return true;
    }
    // The user's own folder, whose cache is often missing or behind what was just installed, and any
    // folder without a cache are read entry by entry.
    for (const QString &folder : applications) {
        if ((folder == applications.first() || !QFileInfo::exists(folder + u"/mimeinfo.cache"_s))
            && entryDeclares(folder, type))
            return true;
    }
    return false;
}

bool hasDefault(const QString &scheme)
{
    const std::unique_ptr<QProcess> query = HelperProcess::make(
        HelperProcess::locate(QStringLiteral("xdg-mime")),
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    query->setStandardInputFile(QProcess::nullDevice());
    query->start();
    // Also false when the helper could not be started, so a missing xdg-mime gives the same answer
    // as a silent one.
    if (!query->waitForFinished(5000)) {
        query->kill();
        // Gives the killed helper up to a second to be collected before its QProcess is destroyed;
        // with the wait above, the call can block for about six seconds.
        query->waitForFinished(1000);
        return false;
    }
    // A successful exit is not enough: empty output means that no default was named.
    return query->exitStatus() == QProcess::NormalExit && query->exitCode() == 0
        && !query->readAllStandardOutput().trimmed().isEmpty();
}

} // namespace brevane::SchemeHandlers
