#include "core/shell/crash_report.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace brevane::CrashReport {

using namespace Qt::StringLiterals;

namespace {

// A name counts where no letter or digit touches it: "al" must not eat the "al" of "malloc", but
// "al-laptop" and "/tmp/al.x" hold it.
QString replaceName(QString text, const QString &name, const QString &replacement)
{
    if (name.isEmpty())
        return text;
    const QRegularExpression whole(
        u"(?<![A-Za-z0-9])"_s + QRegularExpression::escape(name) + u"(?![A-Za-z0-9])"_s);
    return text.replace(whole, replacement);
}

} // namespace

QString scrub(const QString &text, const Identity &identity)
{
    QString result = text;
    // The root folder as "home" would turn every path into "~".
    if (identity.home.size() > 1) {
        QString home = identity.home;
        while (home.size() > 1 && home.endsWith(u'/'))
            home.chop(1);
        const QRegularExpression underHome(QRegularExpression::escape(home) + u"(?=/|$|[^A-Za-z0-9_.-])"_s);
        result.replace(underHome, u"~"_s);
    }
    // The host first: its name often holds the user's ("al-laptop").
    result = replaceName(result, identity.host, u"<host>"_s);
    result = replaceName(result, identity.user, u"<user>"_s);
    return result;
}

std::optional<QJsonObject> toEvent(const QByteArray &report, const Identity &identity)
{
    const QList<QByteArray> lines = report.split('\n');
    if (lines.size() < 3 || !lines[0].startsWith("signal ") || !lines[1].startsWith("build ")
        || lines[2] != "frames")
        return std::nullopt;
    bool isNumber = false;
    const int signal = lines[0].mid(7).toInt(&isNumber);
    if (!isNumber || signal <= 0)
        return std::nullopt;
    QJsonArray frames;
    for (qsizetype i = 3; i < lines.size(); ++i) {
        if (!lines[i].isEmpty())
            frames.append(scrub(QString::fromUtf8(lines[i]), identity));
    }
    if (frames.isEmpty())
        return std::nullopt;
    return QJsonObject {
        {u"signal"_s, signal},
        {u"build"_s, scrub(QString::fromUtf8(lines[1].mid(6)), identity)},
        {u"frames"_s, frames},
    };
}

} // namespace brevane::CrashReport
