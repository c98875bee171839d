#include <QtGlobal>
#ifdef BREVANE_GUI_TESTS
#include <QGuiApplication>
#else
#include <QCoreApplication>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Shard
{
    int index = 0;
    int count = 1;
};

// "--shard=I/N" (0 <= I < N): run every N-th test starting with the I-th, so
// that CTest can spread one executable over several processes. Taken out of
// the arguments before GoogleTest sees them. Our own flag rather than
// GoogleTest's sharding variables: those are inherited by the child processes
// some tests start to run themselves again under a filter of one test, which
// would then find their one test in another shard and run nothing.
std::optional<Shard> takeShard(int &argc, char **argv)
{
    std::optional<Shard> shard;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        int index = 0;
        int count = 0;
        char end = 0;
        if (std::strncmp(argv[i], "--shard=", 8) == 0) {
            if (std::sscanf(argv[i] + 8, "%d/%d%c", &index, &count, &end) != 2 || count < 1 || index < 0
                || index >= count) {
                std::fprintf(stderr, "test main: %s is not --shard=I/N with 0 <= I < N\n", argv[i]);
                std::exit(2);
            }
            shard = Shard {index, count};
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return shard;
}

// GoogleTest's pattern matching: '*' any run of characters, '?' any one.
bool matches(const char *pattern, const char *name)
{
    if (*pattern == '\0')
        return *name == '\0';
    if (*pattern == '*')
        return matches(pattern + 1, name) || (*name != '\0' && matches(pattern, name + 1));
    return *name != '\0' && (*pattern == '?' || *pattern == *name) && matches(pattern + 1, name + 1);
}

// Whether `name` matches one of the ':'-separated patterns.
bool matchesAny(const std::string &patterns, const std::string &name)
{
    std::size_t start = 0;
    while (start <= patterns.size()) {
        const std::size_t end = std::min(patterns.find(':', start), patterns.size());
        if (matches(patterns.substr(start, end - start).c_str(), name.c_str()))
            return true;
        start = end + 1;
    }
    return false;
}

// The tests of this shard as a filter, in the executable's own order. Tests matching `excluded`
// (CTest runs them in processes of their own) are left out before the tests are dealt out.
std::string shardFilter(const Shard &shard, const std::string &excluded)
{
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    std::string filter;
    int position = 0;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo &test = *suite.GetTestInfo(t);
            if (!excluded.empty()
                && matchesAny(excluded, std::string(test.test_suite_name()) + '.' + test.name()))
                continue;
            if (position++ % shard.count != shard.index)
                continue;
            if (!filter.empty())
                filter += ':';
            filter += std::string(test.test_suite_name()) + '.' + test.name();
        }
    }
    // A shard left without tests runs none (a filter that matches nothing).
    return filter.empty() ? std::string("-*") : filter;
}

} // namespace

int main(int argc, char **argv)
{
    // Tests never need a display; GUI tests render offscreen unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    const std::optional<Shard> shard = takeShard(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (shard) {
        // Only a filter that leaves tests out ("-A.*:B.x") goes with a shard.
        const std::string filter = GTEST_FLAG_GET(filter);
        if (filter != "*"
            && (filter.size() < 2 || filter[0] != '-' || filter.find('-', 1) != std::string::npos)) {
            std::fprintf(
                stderr, "test main: --shard goes only with a --gtest_filter=-... that leaves tests out\n");
            return 2;
        }
        GTEST_FLAG_SET(filter, shardFilter(*shard, filter == "*" ? std::string() : filter.substr(1)));
    }
#ifdef BREVANE_GUI_TESTS
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
