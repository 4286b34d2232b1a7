/*
 * Tests how unresolved priorities are settled. One system holds each case, and the expected table
 * says which variables become High for having a derivative and which become None. Observables are
 * checked afterwards, as theirs depend on the value of the same name.
 */
#include "mfxform/values/ResolvePriority.hpp"

#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(ResolvePriority, PrefersDifferentialStatesAndLeavesSettledPrioritiesAlone)
{
    Model m;
    auto const open = [&](char const* name) { return m.variable(name, 0.0, {}, Priority::Unresolved); };
    // The derivative counts even at second order and inside a delay. `settled` has one too, but
    // keeps the Low it came with.
    m.equation(Delay(dot(open("inEquation"), 2), 1, 0) + open("algebraic") +
               dot(m.variable("settled", 0.0, {}, Priority::Low)));
    m.constraint(dot(open("inConstraint")));
    // Nothing uses this intermediate, and its derivative still makes the variable High. The
    // discrete variable beside it becomes None all the same.
    m.intermediate("unused",
                   dot(open("inIntermediate")) + dot(m.add("discrete", Discrete(Priority::Unresolved, 0.0))));
    // A derivative that occurs only in an initial equation does not count, so this one is expected
    // to be None.
    m.initialEquation(dot(open("inInitialEquation")));
    // The first observable takes High from its variable, the second is already settled, and the
    // third has no value of its name to follow and stays unresolved.
    m.observable("inEquation", Observable({}, 0).withPriority(Priority::Unresolved));
    m.observable("inConstraint", Observable({}, 0).withPriority(Priority::Low));
    m.observable("noValue", Observable({}, 0).withPriority(Priority::Unresolved));

    System const out = ResolvePriority{}(m.system());

    std::pair<char const*, Priority::Type> const expected[] = {{"inEquation", Priority::High},
                                                               {"inConstraint", Priority::High},
                                                               {"inIntermediate", Priority::High},
                                                               {"algebraic", Priority::None},
                                                               {"inInitialEquation", Priority::None},
                                                               {"discrete", Priority::None},
                                                               {"settled", Priority::Low}};
    for (auto const& [name, priority] : expected)
        EXPECT_EQ(out.values().at(path(name)).asVariable()->priority(), priority) << name;
    EXPECT_EQ(out.observables().at(path("inEquation")).priority(), Priority::High);
    EXPECT_EQ(out.observables().at(path("inConstraint")).priority(), Priority::Low);
    EXPECT_EQ(out.observables().at(path("noValue")).priority(), Priority::Unresolved);
}

} // namespace
} // namespace mf::core
