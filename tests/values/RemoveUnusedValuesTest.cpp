/*
 * Tests which values survive the removal of unused ones. Uses are followed from equations and
 * other parts of the system through the definitions they reach, in whatever order the map holds
 * them. Survivors keep their relative order.
 */
#include "mfxform/values/RemoveUnusedValues.hpp"

#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(RemoveUnusedValues, DropsOnlyUnusedDefinitionsAndRecordsItsRun)
{
    Model m;
    Expression const x = m.variable("x");
    // Nothing uses this parameter, and it is still expected to stay: being unused removes
    // definitions, not parameters.
    m.parameter("idle");
    // Only `dead` uses `alsoDead`, and only that uses `deadToo`, so the whole chain has to go.
    m.intermediate("dead", m.derived("alsoDead", m.constant("deadToo", 1)));
    m.equation(x - m.intermediate("alive", m.constant("k", 2)));

    SystemBundleTransformContext context;
    System const out = RemoveUnusedValues{}(m.bundle(), context).topSystem();

    EXPECT_THAT(names(out.values()), ElementsAre("x", "idle", "k", "alive"));
    EXPECT_TRUE(context.dependencyContext().contains("RemoveUnusedValues"));
}

TEST(RemoveUnusedValues, FollowsUsesForwardAndBackInAMapOutOfOrder)
{
    Model m;
    Expression const x = m.variable("x");
    m.intermediate("first", ref("later") + 1);
    // A use by a value that is itself unused does not count, but `later` stays because `first`
    // needs it.
    m.intermediate("deadFirst", ref("later"));
    m.constant("middle", 2);
    m.intermediate("later", ref("middle") * ref("last"));
    m.intermediate("deadLater", m.constant("deadConstant", 3));
    m.constant("last", 4);
    // From `first` the path runs forward to `later`, then back to `middle` and on to `last`.
    m.equation(x - ref("first"));

    EXPECT_THAT(names(RemoveUnusedValues{}(m.system()).values()),
                ElementsAre("x", "first", "middle", "later", "last"));
}

TEST(RemoveUnusedValues, KeepsAConstantWhereverItsOnlyUseIs)
{
    Model m;
    // Each constant is named after the one place that uses it, so a failure shows which place was
    // overlooked.
    auto const used = [&](char const* where) { return m.constant(where, 1); };
    Expression const d = m.discrete("d");
    m.event(when(InitialEvent(), {}, {when(InitialEvent(), {d - used("nested")})},
                 when(InitialEvent(), {d - used("else")})));
    m.add("x", Continuous(Priority::None, 0.0, 1e-6).withInitialRange(Range(0, used("range"))));
    m.add("late", Delayed(d, 1, 0, used("taumax")));
    m.add("next", DiscreteExplicit(Priority::High, 0, used("update")));
    m.instance("r", "Resistor", {{"R", used("argument")}});
    m.observable("o", Observable({}, d).withInitialValue(used("observable")));
    m.constraint(used("constraint"));
    m.initialEquation(used("initial"));
    m.check(model_assert(gt(used("assert"), 0)));
    m.zc(used("zc"));

    // Comparing whole systems also shows that nothing else was altered.
    EXPECT_EQ(RemoveUnusedValues{}(m.system()), m.system());
}

} // namespace
} // namespace mf::core
