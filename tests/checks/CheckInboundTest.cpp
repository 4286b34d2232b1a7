/*
 * Checks that CheckInbound refuses models whose parts do not fit together: instances of unknown
 * classes, classes without instances, wrong arguments, equations without variables and variables
 * without equations. Two tests run tables of models through expect_verdicts. The third makes two
 * instances of one class to see which interface variables they leave open and in what order these
 * are reported.
 */
#include "mfxform/checks/CheckInbound.hpp"

#include "Refusal.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(CheckInbound, TiesInstancesToClasses)
{
    Expression const stray = Instance{SubsystemId("nobody")}["v"];
    auto const resistorWith = [](std::vector<std::pair<std::string, Expression>> arguments) {
        // Captures by value, since the callback runs after resistorWith has returned and its
        // parameter is gone.
        return [=](Sketch& m) {
            m.equation(m.x - m.inside("v"));
            m.instance("r2", "Resistor", arguments);
        };
    };
    // Rows with two faults fix which one is reported: the missing class wins over the stray
    // subsystem, and the unused class over the equation without variables. In the resistor v is a
    // variable, so an argument for it does not replace the one for R.
    expect_verdicts(
        CheckInbound{},
        {
            {"UndefinedSubsystemClassName",
             [&](Sketch& m) { m.equation(stray), m.instance("r", "Missing"); }},
            {"UnusedSubsystem",
             [](Sketch& m) { m.equation(m.p), m.defineClass("Resistor", resistor_class()); }},
            {"UndefinedSubsystemId", [&](Sketch& m) { m.event(when(m.d, {}, {when(stray, {})})); }},
            {"UnexpectedValueInInboundSystem", [](Sketch& m) { m.zc(m.inside("w")); }},
            {"SubsystemArgumentsMismatch", resistorWith({})},
            {"SubsystemArgumentsMismatch", resistorWith({{"v", 1}})},
            {"passes", resistorWith({{"R", 1}, {"R", 2}})},
        });
}

TEST(CheckInbound, TiesEquationsToVariables)
{
    expect_verdicts(
        CheckInbound{},
        {
            {"NoVariablesInEquation; at B",
             [](Sketch& m) { m.equations(m.x, m.at("B", m.p + m.d + m.intermediate("w", m.u))); }},
            {"NoVariablesInEquation; nowhere",
             [](Sketch& m) { m.equation(Assertion(m.p, {model_assert(m.at("A", m.d))})); }},
            {"UndefinedValueInInboundSystem", [](Sketch& m) { m.equation(m.x + ref("ghost")); }},
            {"UnexpectedValueInInboundSystem",
             [](Sketch& m) { m.equation(m.x + m.intermediate("w", m.mode("m", m.d))); }},
            {"CyclicDefinition(w)", [](Sketch& m) { m.equation(m.intermediate("w", ref("w") + m.x)); }},
            {"UnreferencedVariables; UnreferencedVariable(x); UnreferencedVariable(B.y) at B",
             [](Sketch& m) {
                 // x was declared before the block began, so it is reported without a place.
                 // Neither an initial equation nor an unused intermediate counts as a reference.
                 m.block("B");
                 m.initialEquation(m.x);
                 m.intermediate("unused", m.variable("B.y"));
             }},
            {"passes", [](Sketch& m) { m.observable("x", m.x, ObservableFlags::Branch); }},
            // A derivative comes in as Der, whose operand refers to x; a Dot has none.
            {"NoVariablesInEquation; at B", [](Sketch& m) { m.equation(m.at("B", dot(m.x) - 1)); }},
            {"passes", [](Sketch& m) { m.equation(der(m.x) - 1); }},
            {"passes",
             [](Sketch& m) {
                 // The second equation finds x only through w, which the first has already
                 // visited, and must pass as well. For the third, a value of a subsystem is
                 // enough.
                 Expression const w = m.intermediate("w", 2 * m.x);
                 m.equations(w, w + m.p, m.inside("R"));
             }},
        });
}

TEST(CheckInbound, HandsOpenInterfaceVariablesUpInTheOrderOfTheClass)
{
    Model open;
    for (char const* name : {"z", "a", "m", "b"})
        open.variable(name, 0.0, {MFFlagStrings::interfaceFlag()});
    // b is used inside the class, so an instance leaves only z, a and m open, to be reported in
    // this order of declaration.
    open.equation(ref("b"));
    Model m;
    m.defineClass("Open", open);
    m.block("First");
    m.instance("one", "Open");
    m.block("Second");
    Instance const two = m.instance("two", "Open");
    // Takes up two of the three values of the second instance, which leaves only two.a.
    m.equation(m.intermediate("w", two["z"] + two["m"]));

    EXPECT_EQ(
        verdict(CheckInbound{}, m),
        "UnreferencedVariables; UnreferencedVariable(one.z) at First; UnreferencedVariable(one.a) at First; "
        "UnreferencedVariable(one.m) at First; UnreferencedVariable(two.a) at Second");
    // Given the system instead of the bundle, the checker ends in std::out_of_range.
    EXPECT_THROW(CheckInbound{}(m.system()), std::out_of_range);
}

} // namespace
} // namespace mf::core
