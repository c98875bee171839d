#include <QtGlobal>
#ifdef BREVANE_GUI_TESTS
#include <QGuiApplication>
#else
#include <QCoreApplication>
#endif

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

// The tests of this shard as a filter, in the executable's own order.
std::string shardFilter(const Shard &shard)
{
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    std::string filter;
    int position = 0;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo &test = *suite.GetTestInfo(t);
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
        if (GTEST_FLAG_GET(filter) != "*") {
            std::fprintf(stderr, "test main: --shard and --gtest_filter do not go together\n");
            return 2;
        }
        GTEST_FLAG_SET(filter, shardFilter(*shard));
    }
#ifdef BREVANE_GUI_TESTS
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
