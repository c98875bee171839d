/*
 * Exercises a settings store kept in one JSON file: values written through one UserDefaults object
 * are read back through a second one on the same path, or from the raw file, so that memory and
 * disk are both checked. The fixture supplies a temporary home, a recording alerts object and the
 * path of the file. Alerts reach the recorder through the main queue, so a test has to drain that
 * queue before looking at them, whereas log lines can be read at once. Faults are forced with a
 * file-size limit, a small full disk, symbolic links and damaged content.
 */
#include "platform/defaults/user_defaults.h"
#include "platform/files/atomic_file.h"
#include "platform/paths/paths.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/fakes/small_tmpfs.h"
#include "tests/fakes/temp_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <limits>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// Gives the permission bits, or 0 when the path cannot be examined, so a missing file fails a
// comparison with 0600 instead of slipping through.
unsigned modeOf(const QString &path)
{
    struct stat info
    { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// A file that cannot be opened gives empty bytes, just as an empty file does; a caller that must
// tell the two apart has to check for existence as well.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders and replaces what was in the file. A failed assertion returns from
// this helper alone: the test is marked as failed, but its caller carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Same type and same value all the way down (QVariant's own == converts
// between numeric types, which would hide a bool turning into 1).
::testing::AssertionResult sameTyped(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return ::testing::AssertionFailure() << a.typeName() << " vs " << b.typeName();
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        // Two NaNs count as equal here although == denies it, and the sign bit is compared because
        // 0.0 == -0.0 would hide a lost minus sign.
        if ((std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << x << " vs " << y;
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return ::testing::AssertionFailure() << "list sizes " << x.size() << " vs " << y.size();
        for (qsizetype i = 0; i < x.size(); ++i) {
            // Positions are appended on the way out, so a message reads from the innermost one
            // outwards. If the first number of the list nested in mixedList came back as an int,
            // it would say "int vs qlonglong at [0] at [list] at [5]".
            if (auto r = sameTyped(x[i], y[i]); !r)
                return r << " at [" << i << "]";
        }
        return ::testing::AssertionSuccess();
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // QMap hands out its keys sorted, so equal lists mean equal key sets, and the lookups
        // below cannot meet a missing key.
        if (x.keys() != y.keys())
            return ::testing::AssertionFailure() << "map keys differ";
        for (const QString &key : x.keys()) {
            if (auto r = sameTyped(x[key], y[key]); !r)
                return r << " at [" << key.toStdString() << "]";
        }
        return ::testing::AssertionSuccess();
    }
    default:
        if (a == b)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << a.toString().toStdString() << " vs " << b.toString().toStdString();
    }
}

class UserDefaultsTest : public ::testing::Test
{
protected:
    // Alerts still queued belong to this test, not to the next one.
    void TearDown() override { drainMainQueue(); }

    // Keep this above m_path: members are built in declaration order, and the path has to be asked
    // for once the temporary home is set up.
    TempHome m_home;
    // The fixture does not connect this to a store; a test that looks at alerts passes it to
    // setAlerts itself.
    std::shared_ptr<RecordingAlerts> m_alerts = std::make_shared<RecordingAlerts>();
    const QString m_path = Paths::userDefaultsFile();

    // The keys written to the file, straight from its JSON.
    QStringList fileKeys() const { return QJsonDocument::fromJson(contentsOf(m_path)).object().keys(); }
};

// Sends one table through two stores. The first must answer with the stored form right after
// setValue, so callers see the same type before and after a restart; the second is built once the
// first is gone and has just the file to go by.
TEST_F(UserDefaultsTest, ValuesKeepTheirTypesAcrossAReload)
{
    // The length is spelled out because the first byte is zero, where a scan for the end would
    // stop. 13 takes in the twelve characters and the literal's closing zero.
    const QByteArray bytes("\x00\x01\xff\xfe binary\n", 13);
    const QVariantMap nested {{"list", QVariantList {1, "two", 3.0}}, {"flag", false}};
    struct Case
    {
        const char *key;
        // What goes in and what must come out. Integers return as qint64, a float as double, and
        // string lists and hashes as the general list and map, inside containers too: the 3 in
        // mixedList becomes qint64(3).
        QVariant set, stored;
    };
    // The rows lean on places where plain JSON would lose something: 1.0 against 1, minus zero,
    // NaN and the infinities, which have no JSON number, bytes that are not valid text, and the
    // difference between an empty string, empty data, an empty list and an empty map.
    const Case cases[] = {
        {"boolTrue", true, true},
        {"boolFalse", false, false},
        {"int", 25, qint64(25)},
        {"uint", 7u, qint64(7)},
        {"negative", qint64(-15), qint64(-15)},
        {"beyond2^53", qint64(9007199254740993LL), qint64(9007199254740993LL)},
        {"int64Max", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
        {"int64Min", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()},
        {"doubleOne", 1.0, 1.0},
        {"doubleZero", 0.0, 0.0},
        {"negativeZero", -0.0, -0.0},
        {"hoverDelay", 0.25, 0.25},
        {"tenth", 0.1, 0.1},
        {"huge", 1e300, 1e300},
        {"tiny", 5e-324, 5e-324},
        {"float", 0.5f, 0.5},
        {"nan", std::nan(""), std::nan("")},
        {"inf", std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
        {"minusInf", -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()},
        {"emptyString", QString(""), QString("")},
        {"string", QString("today"), QString("today")},
        {"unicode", QString("h\u00e9llo \u2713 \U0001F680"), QString("h\u00e9llo \u2713 \U0001F680")},
        {"numberText", QString("42"), QString("42")},
        {"data", bytes, bytes},
        {"emptyData", QByteArray(""), QByteArray("")},
        {"stringList", QStringList {"Ann", "Bo"}, QVariantList {"Ann", "Bo"}},
        {"emptyList", QVariantList {}, QVariantList {}},
        {"mixedList", QVariantList {true, 3, 2.5, "s", bytes, nested},
            QVariantList {true, qint64(3), 2.5, "s", bytes,
                QVariantMap {{"list", QVariantList {qint64(1), "two", 3.0}}, {"flag", false}}}},
        {"dictionary", QVariantMap {{"Work", "briefcase"}, {"Sleep", "moon"}},
            QVariantMap {{"Work", "briefcase"}, {"Sleep", "moon"}}},
        {"hash", QVariantHash {{"a", 1}}, QVariantMap {{"a", qint64(1)}}},
        {"emptyDictionary", QVariantMap {}, QVariantMap {}},
    };
    {
        UserDefaults defaults(m_path);
        for (const Case &c : cases) {
            defaults.setValue(c.key, c.set);
            EXPECT_TRUE(sameTyped(defaults.object(c.key), c.stored)) << c.key << " before the reload";
        }
    }
    UserDefaults reloaded(m_path);
    for (const Case &c : cases) {
        EXPECT_TRUE(reloaded.contains(c.key)) << c.key;
        EXPECT_TRUE(sameTyped(reloaded.object(c.key), c.stored)) << c.key << " after the reload";
    }
    // This number is 2^53 + 1, which a double rounds to 9007199254740992, so the typed reader must
    // not pass through a double on its way either.
    EXPECT_EQ(reloaded.integerValue("beyond2^53"), 9007199254740993LL);
    EXPECT_EQ(reloaded.stringArray("stringList"), QStringList({"Ann", "Bo"}));
    EXPECT_EQ(reloaded.data("data"), bytes);
}

TEST_F(UserDefaultsTest, TypedReadersConvertLikeThePlatformStore)
{
    struct Case
    {
        const char *name;
        QVariant stored; // invalid: key absent
        bool boolean;
        qint64 integer;
        double real;
        std::optional<QString> string;
        std::optional<QStringList> strings;
    };
    // Stands for a reader that must decline to answer, which is not the same as an empty result:
    // the empty list reads as an empty QStringList, while the list with a number in it reads as
    // none.
    const auto none = std::nullopt;
    // Numeric readers take the number at the start of a text and ignore the rest, so " 3.7abc"
    // gives 3 and 3.7, and "YES" gives 0. The boolean reader has its own rule: "42", "YES" and
    // "true" are true, "000", "no" and "hover" false. Values too large for a qint64 stop at its
    // maximum, as 1e30 does, and NaN is 0 as an integer but still true.
    const Case cases[] = {
        {"absent", QVariant(), false, 0, 0.0, none, none},
        {"true", true, true, 1, 1.0, none, none},
        {"false", false, false, 0, 0.0, none, none},
        {"zero", 0, false, 0, 0.0, none, none},
        {"integer", 42, true, 42, 42.0, none, none},
        {"double truncates", 2.9, true, 2, 2.9, none, none},
        {"negative double truncates toward zero", -2.9, true, -2, -2.9, none, none},
        {"double beyond qint64 saturates", 1e30, true, std::numeric_limits<qint64>::max(), 1e30, none, none},
        {"nan", std::nan(""), true, 0, std::nan(""), none, none},
        {"numeric string", QString("42"), true, 42, 42.0, QString("42"), none},
        {"decimal string", QString(" 3.7abc"), true, 3, 3.7, QString(" 3.7abc"), none},
        {"negative string", QString("-12"), true, -12, -12.0, QString("-12"), none},
        {"string beyond qint64", QString("99999999999999999999"), true, std::numeric_limits<qint64>::max(),
            1e20, QString("99999999999999999999"), none},
        {"yes", QString("YES"), true, 0, 0.0, QString("YES"), none},
        {"true text", QString("true"), true, 0, 0.0, QString("true"), none},
        {"no", QString("no"), false, 0, 0.0, QString("no"), none},
        {"zero text", QString("000"), false, 0, 0.0, QString("000"), none},
        {"word", QString("hover"), false, 0, 0.0, QString("hover"), none},
        {"strings", QStringList {"a", "b"}, false, 0, 0.0, none, QStringList {"a", "b"}},
        {"empty list", QVariantList {}, false, 0, 0.0, none, QStringList {}},
        {"list with a number", QVariantList {"a", 1}, false, 0, 0.0, none, none},
        {"dictionary", QVariantMap {{"a", "b"}}, false, 0, 0.0, none, none},
        {"data", QByteArray("1"), false, 0, 0.0, none, none},
    };
    UserDefaults defaults(m_path);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one key, so each replaces the value before it. The absent row comes
        // first, and its invalid variant leaves the key unset.
        defaults.setValue("key", c.stored);
        EXPECT_EQ(defaults.boolValue("key"), c.boolean);
        EXPECT_EQ(defaults.integerValue("key"), c.integer);
        // NaN is not equal to itself, so EXPECT_DOUBLE_EQ could not match it.
        if (std::isnan(c.real))
            EXPECT_TRUE(std::isnan(defaults.doubleValue("key")));
        else
            EXPECT_DOUBLE_EQ(defaults.doubleValue("key"), c.real);
        EXPECT_EQ(defaults.stringValue("key"), c.string);
        EXPECT_EQ(defaults.stringArray("key"), c.strings);
    }
    // These two readers have no column in the table. They answer for their own type and give
    // nothing for another type or for a missing key.
    defaults.setValue("map", QVariantMap {{"Work", "briefcase"}});
    defaults.setValue("bytes", QByteArray("xyz"));
    EXPECT_EQ(defaults.dictionary("map"), QVariantMap({{"Work", "briefcase"}}));
    EXPECT_EQ(defaults.dictionary("bytes"), std::nullopt);
    EXPECT_EQ(defaults.data("bytes"), QByteArray("xyz"));
    EXPECT_EQ(defaults.data("map"), std::nullopt);
    EXPECT_EQ(defaults.dictionary("missing"), std::nullopt);
}

// Follows the two layers of the store: a read falls back to the registered value when nothing is
// set, while contains and the file know just what was set.
TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerButAreNeverWritten)
{
    {
        UserDefaults defaults(m_path);
        defaults.registerDefaults({{"showLyrics", true}, {"pomodoroWorkMinutes", 25}, {"hoverDelay", 0.25},
            {"calendarView", "today"}, {"focusMode", false}});
        EXPECT_TRUE(defaults.boolValue("showLyrics"));
        EXPECT_TRUE(sameTyped(defaults.object("pomodoroWorkMinutes"), qint64(25)));
        EXPECT_DOUBLE_EQ(defaults.doubleValue("hoverDelay"), 0.25);
        EXPECT_EQ(defaults.stringValue("calendarView"), "today");
        EXPECT_FALSE(defaults.contains("showLyrics"));
        EXPECT_FALSE(QFileInfo::exists(m_path)); // registering writes nothing

        defaults.setValue("triageMode", "everything");
        defaults.setValue("showLyrics", false);
        EXPECT_FALSE(defaults.boolValue("showLyrics"));
        EXPECT_TRUE(defaults.contains("showLyrics"));
        // The four other registered defaults stay out of the file. The names come sorted, as
        // QJsonObject keeps them, and not in the order of the calls above.
        EXPECT_EQ(fileKeys(), QStringList({"showLyrics", "triageMode"}));

        defaults.removeValue("showLyrics"); // the registered value shows through again
        EXPECT_TRUE(defaults.boolValue("showLyrics"));
        EXPECT_EQ(fileKeys(), QStringList({"triageMode"}));

        defaults.registerDefaults({{"calendarView", "week"}}); // a later registration wins
        EXPECT_EQ(defaults.stringValue("calendarView"), "week");
    }
    UserDefaults reloaded(m_path);
    // Registrations lived in the first object and were not saved, so with none made here the key
    // has no value at all.
    EXPECT_FALSE(reloaded.object("showLyrics").isValid());
    EXPECT_EQ(reloaded.stringValue("triageMode"), "everything");
}

TEST_F(UserDefaultsTest, FileIsPrivateAndReplacedWhole)
{
    // The folder must not exist yet, or its mode below would say nothing about how the store
    // creates it.
    ASSERT_FALSE(QFileInfo::exists(Paths::configDirectory()));
    UserDefaults defaults(m_path);
    defaults.setValue("showTimer", true);
    EXPECT_EQ(modeOf(Paths::configDirectory()), 0700u);
    EXPECT_EQ(modeOf(m_path), 0600u);

    // A reader that opened the old file keeps reading it whole: the new one
    // is a different file renamed over it, never the old one rewritten.
    QFile reader(m_path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    // Read through a separate handle, because reading from reader here would move it to the end
    // and leave nothing for the check after the second write.
    const QByteArray before = contentsOf(m_path);
    defaults.setValue("knownFocusLabels", QStringList {"Work", "Sleep"});
    EXPECT_EQ(reader.readAll(), before);
    EXPECT_NE(contentsOf(m_path), before);
    EXPECT_EQ(modeOf(m_path), 0600u);
    EXPECT_EQ(QDir(Paths::configDirectory()).entryList(QDir::Files), QStringList({"defaults.json"}));

    // An existing file with looser permissions comes out private too.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    defaults.setValue("showTimer", false);
    EXPECT_EQ(modeOf(m_path), 0600u);
}

TEST_F(UserDefaultsTest, FailedWriteLeavesTheLastGoodFile)
{
    UserDefaults defaults(m_path);
    defaults.setValue("menuBarIcon", "signal");
    const QByteArray good = contentsOf(m_path);

    // Make the next write run out of room half way: a file-size limit below
    // the new content (the signal it raises is ignored, so write() fails).
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Just the soft limit is lowered: a process may raise that again up to the hard limit, but
    // without privileges it could not undo a lowered hard limit.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    LogCapture log;
    defaults.setValue("focusTimerState", QByteArray(64 * 1024, 'x'));
    // The limit covers the whole process, so it is lifted before the results are examined;
    // otherwise it could also cut short other files the test program writes.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(contentsOf(m_path), good);
    EXPECT_EQ(QDir(Paths::configDirectory()).entryList(QDir::Files), QStringList({"defaults.json"}));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(
        log.lines().first().startsWith("Brevane: user defaults at " + m_path + " could not be written ("));
    // The value is still in memory, and reaches the file with the next write.
    EXPECT_TRUE(defaults.contains("focusTimerState"));
    defaults.setValue("menuBarIcon", "dot");
    // Asking a fresh store shows that the bytes are in the file and not merely in the memory of
    // the first one.
    EXPECT_EQ(UserDefaults(m_path).data("focusTimerState"), QByteArray(64 * 1024, 'x'));
}

// The replaced folder sync fails with EIO, yet setValue must answer true, no alert may come and a
// fresh store must find the value: a failed flush of the folder does not count as a failed save.
TEST_F(UserDefaultsTest, ASaveThatLandedIsNotReportedAsLostWhenItsFolderCannotBeFlushed)
{
    UserDefaults defaults(m_path);
    defaults.setAlerts(m_alerts);
    AtomicFile::setFolderSyncForTesting([](int) {
        errno = EIO;
        return -1;
    });
    const bool saved = defaults.setValue("menuBarIcon", "dot");
    // Taken out before the checks, since the hook is not tied to one store and would carry over
    // into later tests.
    AtomicFile::setFolderSyncForTesting({});
    EXPECT_TRUE(saved);
    drainMainQueue();
    EXPECT_TRUE(m_alerts->alerts().isEmpty());
    EXPECT_EQ(UserDefaults(m_path).stringValue("menuBarIcon"), std::optional(QStringLiteral("dot")));
}

// Walks a store through two failing stretches on a full disk. Failed changes stay in memory and
// are logged one by one, but a single alert is queued until a write succeeds; that write brings
// the file up to date and arms the alert again.
TEST_F(UserDefaultsTest, AFullDiskKeepsTheFileAndTellsThePersonOncePerFailingStretch)
{
    SmallTmpfs disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << qPrintable(disk.whyNot());
    const QString path = disk.path() + "/Brevane/defaults.json";
    UserDefaults defaults(path);
    defaults.setAlerts(m_alerts);
    // This save has to succeed while there is room, as it makes the good file that the failed
    // writes below must leave alone.
    ASSERT_TRUE(defaults.setValue("menuBarIcon", "signal"));
    const QByteArray good = contentsOf(path);
    const RecordingAlerts::Alert alert {
        "Brevane couldn't save your settings", "Writing defaults.json failed: " + qt_error_string(ENOSPC)};
    const QString line =
        "Brevane: user defaults at " + path + " could not be written (" + qt_error_string(ENOSPC) + ")";

    ASSERT_TRUE(disk.fill());
    LogCapture log;
    EXPECT_FALSE(defaults.setValue("showTimer", true));
    EXPECT_FALSE(defaults.setValue("knownFocusLabels", QStringList {"Work"}));
    EXPECT_FALSE(defaults.removeValue("menuBarIcon"));
    EXPECT_EQ(contentsOf(path), good);
    // Hidden files are listed too, so that a temporary file with a leading dot left behind by a
    // failed write would show up.
    EXPECT_EQ(
        QDir(disk.path() + "/Brevane").entryList(QDir::Files | QDir::Hidden), QStringList({"defaults.json"}));
    // Three failed changes give three log lines, against the one alert checked next.
    EXPECT_EQ(log.lines(), QStringList({line, line, line}));
    drainMainQueue();
    EXPECT_EQ(m_alerts->alerts(), QList<RecordingAlerts::Alert> {alert});

    // Room again: the next change writes everything kept in memory.
    disk.drain();
    EXPECT_TRUE(defaults.setValue("showLyrics", false));
    UserDefaults reloaded(path);
    // The earlier removal did not reach the disk but was kept in memory, so this write drops the
    // key from the file as well.
    EXPECT_FALSE(reloaded.contains("menuBarIcon"));
    EXPECT_TRUE(reloaded.boolValue("showTimer"));
    EXPECT_EQ(reloaded.stringArray("knownFocusLabels"), QStringList {"Work"});
    EXPECT_TRUE(reloaded.contains("showLyrics"));

    // A new stretch of failures is told again.
    ASSERT_TRUE(disk.fill());
    EXPECT_FALSE(defaults.setValue("showTimer", false));
    drainMainQueue();
    EXPECT_EQ(m_alerts->alerts(), (QList<RecordingAlerts::Alert> {alert, alert}));

    // The alert is queued for the main thread: a store gone by then still
    // has it said; alerts gone by then leave it unsaid rather than reach a
    // dead object.
    disk.drain();
    // This success ends the store's failing stretch. Without it, the failure in the second block
    // below would queue no alert in the first place, and the case of the vanished alerts object
    // would not be tried.
    ASSERT_TRUE(defaults.setValue("showTimer", true));
    ASSERT_TRUE(disk.fill());
    {
        // A new store has a failing stretch of its own, so its first failure queues an alert; the
        // store is destroyed before the queue is drained.
        UserDefaults shortLived(path);
        shortLived.setAlerts(m_alerts);
        EXPECT_FALSE(shortLived.setValue("showTimer", false));
    }
    {
        auto shortLivedAlerts = std::make_shared<RecordingAlerts>();
        defaults.setAlerts(shortLivedAlerts);
        EXPECT_FALSE(defaults.setValue("showTimer", false));
    }
    drainMainQueue();
    // The third alert comes from the destroyed store; the failure that was aimed at the
    // short-lived alerts object adds nothing to this recorder.
    EXPECT_EQ(m_alerts->alerts(), (QList<RecordingAlerts::Alert> {alert, alert, alert}));
}

// Puts a symbolic link in the place of the file, then of its folder. The write must be refused,
// the link must stay a link, its target must keep its content and gain no extra file, and the
// alert must say which of the two was the link.
TEST_F(UserDefaultsTest, ALinkAtTheFileOrItsFolderIsNeverWrittenThrough)
{
    const QString folder = Paths::configDirectory();
    const QString elsewhere = m_home.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString victim = elsewhere + "/defaults.json";

    struct Case
    {
        const char *name;
        QString link;
        QString target;
        QString reason;
    };
    const Case cases[] = {
        {"the file is a link", m_path, victim, "it is a symbolic link, which Brevane does not write through"},
        {"the folder is a link", folder, elsewhere,
            "its folder is a symbolic link, which Brevane does not write through"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The place is cleared whatever stands there. QFile::remove takes away a link without
        // following it and fails on a real folder, which the recursive removal then deletes. The
        // second row needs this, since the first leaves a real folder where the link has to go.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        writeFile(victim, "{}");
        // For the file link this makes the folder it sits in; for the folder link it makes just
        // the parent, so the link's own name stays free.
        QDir().mkpath(QFileInfo(c.link).path());
        ASSERT_TRUE(QFile::link(c.target, c.link));
        m_alerts->clear();

        UserDefaults defaults(m_path);
        defaults.setAlerts(m_alerts);
        EXPECT_FALSE(defaults.setValue("showTimer", true));
        EXPECT_EQ(contentsOf(victim), "{}");
        EXPECT_TRUE(QFileInfo(c.link).isSymLink());
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), QStringList({"defaults.json"}));
        drainMainQueue();
        EXPECT_EQ(m_alerts->alerts(),
            (QList<RecordingAlerts::Alert> {
                {"Brevane couldn't save your settings", "Writing defaults.json failed: " + c.reason}}));
    }
}

TEST_F(UserDefaultsTest, DamagedFileIsCopiedAsideAndTheStoreStartsEmpty)
{
    const QString line = "Brevane: user defaults at " + m_path + " could not be read; starting empty";
    // The damage ranges from text that is not JSON, through a wrong outer shape, wrong types and
    // an unexpected extra field, to a file cut short. One bad entry is enough to turn down the
    // whole file: the array row has a good "a" beside a bare 3.
    const QByteArray cases[] = {
        "not json at all",
        "",
        "[1, 2]",
        R"({"showLyrics": true})",
        R"({"showLyrics": {"type": "bool", "value": 1}})",
        R"({"n": {"type": "integer", "value": "12x"}})",
        R"({"n": {"type": "integer", "value": 1.5}})",
        R"({"d": {"type": "data", "value": "@@not base64@@"}})",
        R"({"d": {"type": "double", "value": "many"}})",
        R"({"l": {"type": "array", "value": [{"type": "string", "value": "a"}, 3]}})",
        R"({"m": {"type": "dictionary", "value": {"a": {"type": "date", "value": 0}}}})",
        R"({"s": {"type": "string", "value": "x", "extra": 1}})",
        "{\"s\": {\"type\": \"string\", \"value\": \"cut",
    };
    for (const QByteArray &content : cases) {
        SCOPED_TRACE(content.toStdString());
        // Planted so that the check on the copy below also shows an older copy being replaced.
        writeFile(m_path + ".damaged", "an older copy");
        writeFile(m_path, content);
        // The capture must be in place before the store is built, because the file is read, and
        // the complaint logged, during construction.
        LogCapture log;
        UserDefaults defaults(m_path);
        EXPECT_EQ(log.lines(), QStringList({line}));
        EXPECT_FALSE(defaults.contains("showLyrics"));
        EXPECT_FALSE(defaults.object("n").isValid());
        EXPECT_EQ(contentsOf(m_path + ".damaged"), content);
        EXPECT_EQ(modeOf(m_path + ".damaged"), 0600u);
        EXPECT_EQ(contentsOf(m_path), content); // untouched until the next change

        defaults.setValue("showLyrics", false);
        EXPECT_EQ(UserDefaults(m_path).boolValue("showLyrics"), false);
        EXPECT_EQ(contentsOf(m_path + ".damaged"), content); // the copy stays as it was
    }
}

TEST_F(UserDefaultsTest, UnreadablePathNeverCrashes)
{
    // A folder where the file should be: it cannot be read, copied or replaced.
    QDir().mkpath(m_path);
    LogCapture log;
    UserDefaults defaults(m_path);
    EXPECT_TRUE(log.contains("Brevane: user defaults at " + m_path + " could not be read; starting empty"));
    defaults.setValue("showLyrics", true); // kept in memory; the write fails and says so
    EXPECT_TRUE(defaults.boolValue("showLyrics"));
    // One line for the failed read and one for the failed write.
    EXPECT_EQ(log.lines().size(), 2);
}

// A missing file is an ordinary first start and has to be told apart from an unreadable one, which
// is logged.
TEST_F(UserDefaultsTest, MissingFileIsAnEmptyStoreWithoutComplaint)
{
    LogCapture log;
    UserDefaults defaults(m_path);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_FALSE(defaults.contains("anything"));
    EXPECT_FALSE(QFileInfo::exists(m_path + ".damaged"));
}

TEST_F(UserDefaultsTest, UnsupportedValuesAreRefusedAndInvalidOnesRemove)
{
    UserDefaults defaults(m_path);
    defaults.setValue("kept", "value");
    defaults.setValue("gone", 1);
    LogCapture log;
    // A date is not a type the store accepts. Refusing it leaves the earlier value of "kept" in
    // place, and a list is refused whole for one such item, so "list" does not appear even with
    // its good first entry.
    defaults.setValue("kept", QDateTime::currentDateTimeUtc());
    defaults.setValue("list", QVariantList {"fine", QDateTime::currentDateTimeUtc()});
    EXPECT_EQ(log.lines().size(), 2);
    EXPECT_EQ(defaults.stringValue("kept"), "value");
    EXPECT_FALSE(defaults.contains("list"));

    defaults.setValue("gone", QVariant());
    EXPECT_FALSE(defaults.contains("gone"));
    EXPECT_EQ(fileKeys(), QStringList({"kept"}));
}

// Several keys at once: one file with all of them, or, when one value is refused, none of them.
TEST_F(UserDefaultsTest, SeveralValuesAreSetTogetherOrNotAtAll)
{
    UserDefaults defaults(m_path);
    defaults.setValue("gone", 1);
    // An invalid variant removes its key in a batch as it does in setValue, so "gone" is missing
    // from the file afterwards.
    ASSERT_TRUE(defaults.setValues({{"flag", true}, {"pid", qint64(4242)}, {"gone", QVariant()}}));
    EXPECT_EQ(fileKeys(), QStringList({"flag", "pid"}));
    EXPECT_EQ(UserDefaults(m_path).integerValue("pid"), 4242);

    LogCapture log;
    EXPECT_FALSE(defaults.setValues({{"flag", false}, {"when", QDateTime::currentDateTimeUtc()}}));
    EXPECT_EQ(log.lines().size(), 1);
    // The date spoiled the batch, so the acceptable change of "flag" to false must not have been
    // applied either.
    EXPECT_TRUE(UserDefaults(m_path).boolValue("flag"));
    EXPECT_FALSE(defaults.contains("when"));
}

// Four threads make 25 changes each through one store. A change replaces the whole file, so calls
// that did not wait for each other could wipe out one another's keys; at the end t3.k24, for
// example, must still read 24.
TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing)
{
    {
        UserDefaults defaults(m_path);
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t) {
            // The thread number is captured by value because the loop goes on changing t while the
            // threads run; the store is captured by reference because sharing it is the point.
            writers.emplace_back([&defaults, t] {
                for (int i = 0; i < 25; ++i)
                    defaults.setValue(QStringLiteral("t%1.k%2").arg(t).arg(i), i);
            });
        }
        // The threads must be joined inside this block, since its end destroys the store they
        // write to.
        for (std::thread &writer : writers)
            writer.join();
    }
    UserDefaults reloaded(m_path);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(reloaded.integerValue(QStringLiteral("t%1.k%2").arg(t).arg(i)), i);
    }
}

} // namespace
} // namespace brevane
