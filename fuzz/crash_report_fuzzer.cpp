// Feeds arbitrary bytes, as a crash report file left in the report folder might hold them, through
// the report reader and the scrubbing of personal names, and checks what leaves the machine: an event
// of exactly "signal", "build" and "frames", in which neither the home folder nor the user's or the
// host's name is left as a whole name.

#include "core/shell/crash_report.h"
#include "fuzz/fuzz_check.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>

using namespace brevane;

namespace {

// Identities the first byte picks from: plain ones, a home with a trailing slash, the root as home,
// names that are prefixes of each other and of common words, a host holding the user's name.
const std::array<CrashReport::Identity, 5> &identities()
{
    static const std::array<CrashReport::Identity, 5> all = {{
        {QStringLiteral("/home/al"), QStringLiteral("al"), QStringLiteral("al-laptop")},
        {QStringLiteral("/home/al/"), QStringLiteral("al"), QStringLiteral("box")},
        {QStringLiteral("/"), QStringLiteral("root"), QStringLiteral("srv.example.org")},
        {QStringLiteral("/var/home/j.doe"), QStringLiteral("j.doe"), QStringLiteral("j")},
        {QStringLiteral("/home/x"), QStringLiteral("x"), QStringLiteral("x-1")},
    }};
    return all;
}

bool isAsciiAlnum(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Whether `name` occurs in `text` with no ASCII letter or digit touching it (the scrubber's idea of a
// whole name).
bool holdsWholeName(const QString &text, const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1)) {
        const qsizetype end = at + name.size();
        const bool before = at > 0 && isAsciiAlnum(text.at(at - 1));
        const bool after = end < text.size() && isAsciiAlnum(text.at(end));
        if (!before && !after)
            return true;
    }
    return false;
}

void checkScrubbed(const QString &text, const CrashReport::Identity &identity)
{
    QString home = identity.home;
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    if (home.size() > 1)
        FUZZ_CHECK(!text.contains(home + u'/'));
    FUZZ_CHECK(!holdsWholeName(text, identity.host));
    FUZZ_CHECK(!holdsWholeName(text, identity.user));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const CrashReport::Identity &identity = identities()[data[0] % identities().size()];
    const QByteArray report(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    checkScrubbed(CrashReport::scrub(QString::fromUtf8(report), identity), identity);

    const std::optional<QJsonObject> event = CrashReport::toEvent(report, identity);
    if (!event)
        return 0;
    FUZZ_CHECK(event->keys()
        == (QStringList {QStringLiteral("build"), QStringLiteral("frames"), QStringLiteral("signal")}));
    FUZZ_CHECK(event->value(QStringLiteral("signal")).toInt() > 0);
    checkScrubbed(event->value(QStringLiteral("build")).toString(), identity);
    const QJsonArray frames = event->value(QStringLiteral("frames")).toArray();
    FUZZ_CHECK(!frames.isEmpty());
    for (const QJsonValue &frame : frames) {
        FUZZ_CHECK(frame.isString() && !frame.toString().isEmpty());
        FUZZ_CHECK(!frame.toString().contains(u'\n'));
        checkScrubbed(frame.toString(), identity);
    }
    return 0;
}
