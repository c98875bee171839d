/*
 * Checks the launch sequence, which runs features' steps by name in a given order, and the
 * observer list, whose callbacks last as long as their tokens. A sequence gets its order first and
 * the features' steps after that; its trace and its two reports of mismatched names follow from
 * both.
 */
#include "app/base/launch_sequence.h"
#include "app/base/observer_list.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(LaunchSequenceTest, RunsEachNameOnceInOrderWithEveryFeaturesStepsOfThatName)
{
    QStringList ran;
    LaunchSequence sequence({"first", "hook", "shared", "last"});
    // Lists "shared" before "first" on purpose: the constructor's order wins over the order within
    // a feature.
    sequence.add({{"shared", [&] { ran << "a shared"; }}, {"first", [&] { ran << "a first"; }}});
    // A step with only a name runs nothing but still claims it, so "hook" is traced and not
    // reported as unclaimed.
    sequence.add({{"hook"}, {"shared", [&] { ran << "b shared"; }}, {"last", [&] { ran << "b last"; }}});
    EXPECT_TRUE(sequence.run());
    EXPECT_EQ(ran, (QStringList {"a first", "a shared", "b shared", "b last"}))
        << "the order decides, then the order the features were added";
    EXPECT_EQ(sequence.trace(), (QStringList {"first", "hook", "shared", "last"}))
        << "hook points are traced too";
    EXPECT_TRUE(sequence.unknownSteps().isEmpty());
    EXPECT_TRUE(sequence.unclaimedSteps().isEmpty());
}

TEST(LaunchSequenceTest, AStepThatEndsTheLaunchStopsItAfterItsName)
{
    QStringList ran;
    LaunchSequence sequence({"move", "after"});
    sequence.add({LaunchStep::mayEndLaunch("move",
                      [&] {
                          ran << "move";
                          // False ends the launch only after the other steps of this name: "same
                          // name" still runs, "after" does not.
                          return false;
                      }),
        {"move", [&] { ran << "same name"; }}, {"after", [&] { ran << "after"; }}});
    EXPECT_FALSE(sequence.run());
    EXPECT_EQ(ran, (QStringList {"move", "same name"}));
    EXPECT_EQ(sequence.trace(), QStringList {"move"});
}

TEST(LaunchSequenceTest, NamesOutsideTheOrderAndNamesNoFeatureOwnsAreReported)
{
    LaunchSequence sequence({"owned", "orphan"});
    sequence.add({{"owned"}, {"typo"}});
    // Both reports are ready once the steps are added, without run().
    EXPECT_EQ(sequence.unknownSteps(), QStringList {"typo"});
    EXPECT_EQ(sequence.unclaimedSteps(), QStringList {"orphan"});
}

TEST(ObserverListTest, EveryObserverHearsEachEventUntilItsTokenGoes)
{
    ObserverList<int> list;
    QStringList heard;
    // Declared ahead of b, whose callback captures it by reference; it gets its observer only
    // further down.
    ObserverToken c;
    ObserverToken a = list.add([&](int value) { heard << QStringLiteral("a%1").arg(value); });
    ObserverToken b = list.add([&](int value) {
        heard << QStringLiteral("b%1").arg(value);
        c.reset(); // removed during a delivery: not called, not even later in this one
    });
    c = list.add([&](int value) { heard << QStringLiteral("c%1").arg(value); });
    list.notify(1);
    list.notify(2);
    EXPECT_EQ(heard, (QStringList {"a1", "b1", "a2", "b2"}));

    heard.clear();
    {
        // The new owner dies with this block and takes the observer along, so only b hears the 3.
        ObserverToken moved = std::move(a);
    }
    list.notify(3);
    EXPECT_EQ(heard, QStringList {"b3"}) << "a moved token still removes its observer";

    auto outlived = std::make_unique<ObserverList<>>();
    ObserverToken late = outlived->add([] {});
    outlived.reset();
    late.reset(); // the list is gone: nothing to remove, nothing breaks
}

} // namespace
} // namespace brevane
