/*
 * Runs a tracing transform over bundles of systems to show the order in which the driver visits
 * classes, what results it passes upwards and which conditions stop it before the first visit. The
 * trace is both appended to a list and returned as data, so visits and results can be compared.
 * The remaining tests cover the moved-from state of bundles and equations, and the iteration over
 * nested events.
 */
#include "mfxform/platform/system/BundleTransform.hpp"

#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

System instantiating(Strings const& classes)
{
    Model m;
    for (std::string const& name : classes)
        m.instance("of" + name, name);
    return m.system();
}

/// Hands up the system's name with, in parentheses, what its classes have handed up.
SubsystemTransformInfo tracing(Strings& visits)
{
    // The closure writes to the caller's list, which must therefore outlive the transform.
    auto const trace = [&visits](System const& system, SystemPath const& path,
                                 SubsystemResults const& results, DependencyContext const&) {
        std::string text = path.str() + '(';
        for (auto const& [name, data] : results)
            text += data.get<std::string>();
        return SubsystemTransformResult{system, visits.emplace_back(text + ')')};
    };
    // The last argument lists the prerequisites: the context must already have Earlier recorded,
    // or the driver refuses to run.
    return {trace, "Trace", {{"Earlier"}}};
}

TEST(BundleDriver, RunsEachClassOnceBottomUpAndKeepsTheOrder)
{
    SystemBundle const bundle(instantiating({"A", "C"}),
                              {{"A", instantiating({"B"})}, {"C", instantiating({"B"})}, {"B", System()}});
    SystemBundleTransformContext context = context_after({"Earlier"});
    Strings visits;

    EXPECT_EQ(SystemBundleTransformDriver({tracing(visits)})(bundle, context), bundle);

    // B is instantiated by both A and C but visited once, and its result reaches both. The top
    // system comes last, with an empty name.
    EXPECT_THAT(visits, ElementsAre("B()", "A(B())", "C(B())", "(A(B())C(B()))"));
    EXPECT_TRUE(context.dependencyContext().contains("Trace"));
    // This second run appends another four visits, so the last entry is the new trace of the top
    // system.
    std::any const topData = SystemBundleTransform(tracing(visits))(bundle, context).data;
    EXPECT_EQ(std::any_cast<std::string>(topData), visits.back());
}

TEST(BundleDriver, NamesWhatKeepsItFromRunningAndRecordsNothing)
{
    struct Case {
        SystemBundle bundle;
        char const* recorded;
        char const* id;
        char const* named;
    } const cases[] = {
        {SystemBundle(instantiating({"A"}), {{"A", instantiating({"B"})}, {"B", instantiating({"A"})}}),
         "Earlier", "CyclicSubsystemClasses", "A"},
        {SystemBundle(instantiating({"Gone"})), "Earlier", "MissingSubsystemClass", "Gone"},
        {SystemBundle(), "Other", "MissingPrerequisite", "Earlier"},
    };
    for (Case const& c : cases) {
        SystemBundleTransformContext context = context_after({c.recorded});
        Strings visits;
        Failure const failure =
            failure_of([&] { SystemBundleTransformDriver({tracing(visits)})(c.bundle, context); });

        EXPECT_EQ(failure.id, c.id);
        EXPECT_THAT(failure.arguments, Contains(c.named));
        // The conditions have to be checked before any class is transformed: even the cycle
        // between A and B, where work could have begun, leaves no visit and no record.
        EXPECT_THAT(visits, IsEmpty());
        EXPECT_FALSE(context.dependencyContext().contains("Trace"));
    }
}

TEST(SystemBundle, IsEmptyOnceMovedFrom)
{
    SystemBundle bundle(instantiating({"A"}), {{"A", System()}});
    SystemBundle const taken = std::move(bundle);

    EXPECT_EQ(taken.subsystems().size(), 1u);
    EXPECT_EQ(bundle, SystemBundle());
}

TEST(Equation, KnowsTheKindsOfItsExpressionAlsoOnceMovedFrom)
{
    Model m;
    Equation equation(dot(m.variable("x")) - 1);
    Equation const taken = std::move(equation);

    // The kinds must travel with the expression. What is left behind answers for a constant, not
    // for the dot(x) - 1 that was moved out.
    EXPECT_TRUE(taken.contains(Kind::Dot));
    EXPECT_FALSE(equation.contains(Kind::Dot)); // NOLINT(bugprone-use-after-move): the moved-from state
    EXPECT_TRUE(equation.contains(Kind::Constant));
}

TEST(Event, IterationReachesNestedEventsAndElseChainsOfAnyLength)
{
    // An event comes first, then its nested events, then its else branch. So 2 is followed by its
    // child 3 and its else branch 4, before its sibling 5 and finally 6, the else branch of 1.
    Event const tree =
        when(1, {}, {when(2, {}, {when(3, {})}, when(4, {})), when(5, {})}, when(6, {}, {when(7, {})}));
    std::string order;
    for (Event const& event : tree)
        order += text(event.predicate());
    EXPECT_EQ(order, "1234567");

    Event chain = when(0, {});
    // Each new event takes the whole previous chain as its else branch, which nests 200,000 levels
    // deep. Recursing once per level could exhaust the stack.
    for (int i = 0; i < 200'000; ++i)
        chain = when(0, {}, {}, chain);
    std::size_t length = 0;
    for ([[maybe_unused]] Event const& event : chain)
        ++length;
    EXPECT_EQ(length, 200'001U);
}

} // namespace
} // namespace mf::core
