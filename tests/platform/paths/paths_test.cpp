/*
 * Checks how the application's folders are derived from HOME and the XDG variables, and that the
 * temporary home used by the tests cleans up after itself. The path functions are static and read
 * the environment when called, so the tests change variables and simply call again. Those
 * variables belong to the whole process, which makes the restoring done by TempHome matter to
 * whatever test runs next.
 */
#include "platform/paths/paths.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

class PathsTest : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so each one starts with a fresh home
    // already in the environment.
    TempHome m_home;
};

TEST_F(PathsTest, FollowTheTemporaryHome)
{
    const QString home = m_home.path();
    EXPECT_EQ(Paths::home(), home);
    EXPECT_EQ(Paths::configDirectory(), home + "/.config/Brevane");
    EXPECT_EQ(Paths::applicationSupport(), home + "/.local/share/Brevane");
    EXPECT_EQ(Paths::userDefaultsFile(), home + "/.config/Brevane/defaults.json");
    EXPECT_EQ(Paths::messagesDatabase(), home + "/Library/Messages/chat.db");
    EXPECT_EQ(Paths::notificationDatabaseDirectory(),
        home + "/Library/Group Containers/group.com.apple.usernoted/db2");
    EXPECT_EQ(Paths::runtimeDirectory(), home + "/run/brevane");
    struct stat info
    { };
    ASSERT_EQ(::stat(QFile::encodeName(home + "/run").constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the runtime folder's parent is
    // open to its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(PathsTest, XdgVariablesCountOnlyWhenAbsolute)
{
    const QString home = m_home.path();
    // One value goes into all three variables at once; the other members are the folders expected
    // from it.
    struct Case
    {
        const char *value; // nullptr: unset
        QString config, data, runtime;
    };
    const QString fallbackRuntime = home + "/.local/state/brevane";
    // Unset, empty and relative values all lead to the same fallbacks. In the last case the
    // trailing slash is absorbed: "/elsewhere/x/" gives "/elsewhere/x/Brevane", without a double
    // slash.
    const Case cases[] = {
        {nullptr, home + "/.config/Brevane", home + "/.local/share/Brevane", fallbackRuntime},
        {"", home + "/.config/Brevane", home + "/.local/share/Brevane", fallbackRuntime},
        {"relative/dir", home + "/.config/Brevane", home + "/.local/share/Brevane", fallbackRuntime},
        {"/elsewhere/x/", "/elsewhere/x/Brevane", "/elsewhere/x/Brevane", "/elsewhere/x/brevane"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
            // Setting an empty value and unsetting are different states of the environment, so the
            // null case needs its own call.
            if (c.value)
                qputenv(name, c.value);
            else
                qunsetenv(name);
        }
        EXPECT_EQ(Paths::configDirectory(), c.config);
        EXPECT_EQ(Paths::applicationSupport(), c.data);
        EXPECT_EQ(Paths::userDefaultsFile(), c.config + "/defaults.json");
        EXPECT_EQ(Paths::runtimeDirectory(), c.runtime);
    }
}

TEST_F(PathsTest, HomeChangesAreSeenAtEachCall)
{
    qputenv("HOME", "/somewhere/else");
    EXPECT_EQ(Paths::home(), "/somewhere/else");
    EXPECT_EQ(Paths::messagesDatabase(), "/somewhere/else/Library/Messages/chat.db");
    // An absolute value here would take precedence over HOME and hide the change being tested.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Paths::configDirectory(), "/somewhere/else/.config/Brevane");
}

// Uses no fixture, so the only TempHome alive is the one under test. One variable is set and
// another unset beforehand, to cover both kinds of restoring: putting a value back and removing
// one that was not there.
TEST(TempHome, PutsTheEnvironmentBackAsItWas)
{
    qputenv("XDG_CACHE_HOME", "/original/cache");
    qunsetenv("XDG_RUNTIME_DIR");
    const QByteArray originalHome = qgetenv("HOME");
    QString folder;
    {
        TempHome home;
        // Copied out of the scope so that the folder's removal can be checked once the object is
        // gone.
        folder = home.path();
        EXPECT_EQ(qgetenv("HOME"), QFile::encodeName(folder));
        EXPECT_EQ(qgetenv("XDG_CACHE_HOME"), QFile::encodeName(folder + "/.cache"));
        EXPECT_TRUE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
    }
    EXPECT_EQ(qgetenv("HOME"), originalHome);
    EXPECT_EQ(qgetenv("XDG_CACHE_HOME"), "/original/cache");
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
    EXPECT_FALSE(QFileInfo::exists(folder));
    qunsetenv("XDG_CACHE_HOME");
}

} // namespace
} // namespace brevane
