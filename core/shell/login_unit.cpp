#include "core/shell/login_unit.h"

#include <QCryptographicHash>
#include <QList>

namespace brevane::LoginUnit {

using namespace Qt::StringLiterals;

namespace {

// The executable as an ExecStart word: in double quotes, a specifier's '%' doubled. systemd takes
// the executable's name literally (no variables), but refuses one holding quotes, backslashes or
// control characters however they are escaped: no word for those.
std::optional<QString> systemdExecutable(const QString &path)
{
    if (!path.startsWith(u'/'))
        return std::nullopt;
    QString word;
    for (const QChar c : path) {
        if (c == u'"' || c == u'\'' || c == u'\\' || c.category() == QChar::Other_Control)
            return std::nullopt;
        if (c == u'%')
            word += u'%';
        word += c;
    }
    return u"\""_s + word + u"\""_s;
}

// One Exec= argument of a desktop entry: quoted as the freedesktop desktop-entry format asks
// (backslash before '"', '`', '$' and '\'), then the value's own escaping (a backslash doubled) and
// '%' doubled.
QString desktopWord(const QString &text)
{
    QString quoted;
    for (const QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    QString value;
    for (const QChar c : u"\""_s + quoted + u"\""_s) {
        if (c == u'\\')
            value += u"\\\\"_s;
        else if (c == u'%')
            value += u"%%"_s;
        else if (c == u'\n')
            value += u"\\n"_s;
        else if (c == u'\r')
            value += u"\\r"_s;
        else
            value += c;
    }
    return value;
}

} // namespace

std::optional<QByteArray> renderUnit(const QString &executable)
{
    const std::optional<QString> word = systemdExecutable(executable);
    if (!word)
        return std::nullopt;
    return (u"[Unit]\n"
            "Description=Brevane\n"
            "PartOf=graphical-session.target\n"
            "After=graphical-session.target\n"
            "\n"
            "[Service]\n"
            "ExecStart="_s
        + *word
        + u"\n"
          // An unclaimed shutdown exits with 2 and a crash ends on a signal: both count as failures
          // and bring Brevane back; Quit exits 0 and does not.
          "Restart=on-failure\n"
          "RestartSec=2\n"
          "\n"
          "[Install]\n"
          "WantedBy=graphical-session.target\n"_s)
        .toUtf8();
}

QByteArray renderAutostartEntry(const QString &executable)
{
    return (u"[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Brevane\n"
            "Comment=Cards and live tiles at the top centre of the screen\n"
            "Exec="_s
        + desktopWord(executable)
        + u"\n"
          "Terminal=false\n"
          "NoDisplay=true\n"
          "X-GNOME-Autostart-enabled=true\n"_s)
        .toUtf8();
}

QString fingerprint(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

ShownState parseShown(const QByteArray &output)
{
    ShownState state;
    for (const QByteArray &line : output.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        const QString value = QString::fromUtf8(line.mid(equals + 1)).trimmed();
        if (key == "LoadState")
            state.loadState = value;
        else if (key == "UnitFileState")
            state.unitFileState = value;
        else if (key == "NeedDaemonReload")
            state.needDaemonReload = value == u"yes"_s;
    }
    return state;
}

} // namespace brevane::LoginUnit
