/*
 * Tests six checkers, each with a table of small models and the verdicts expected for them. They
 * differ in what they refuse: CheckCommon lets Integ and transfer functions pass but not Der,
 * while CheckContinuous does the reverse. Several tables hold models with two faults, which fixes
 * the one that must be reported. Others route an operator through an intermediate or a shared
 * node, where a check that looks only at the equation itself would miss it.
 */
#include "mfxform/checks/CheckCommon.hpp"
#include "mfxform/checks/CheckContinuous.hpp"
#include "mfxform/checks/CheckDer.hpp"
#include "mfxform/checks/CheckMassMatrix.hpp"
#include "mfxform/checks/CheckPhasor.hpp"
#include "mfxform/checks/CheckRF.hpp"

#include "Refusal.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(CheckCommon, AcceptsOnlyFirstDerivativesOfContinuousVariables)
{
    // dot(d, 2) and der(x) are reported in the order of their equations, so swapping the two
    // changes the verdict. The Assertion, however, is reported ahead of dot(d), although it stands
    // in an unused intermediate. Of two nested notes, the inner one gives the place.
    expect_verdicts(
        CheckCommon{},
        {
            {"NonloweredConstruct", [](Sketch& m) { m.event(when(der(m.x), {})); }},
            {"NonloweredConstruct",
             [](Sketch& m) { m.equation(dot(m.d)), m.intermediate("w", Assertion(0, {model_assert(m.d)})); }},
            {"InvalidDotExpression", [](Sketch& m) { m.equation(dot(m.d, 2)); }},
            {"InvalidDotExpression", [](Sketch& m) { m.equation(dot(ref("ghost"))); }},
            {"InvalidDotExpression", [](Sketch& m) { m.equations(dot(m.d, 2), der(m.x)); }},
            {"NonloweredConstruct", [](Sketch& m) { m.equations(der(m.x), dot(m.d, 2)); }},
            {"InvalidDerExpression(d); at Inner",
             [](Sketch& m) { m.equation(m.at("Outer", m.at("Inner", dot(m.d)))); }},
            {"BadGet", [](Sketch& m) { m.equation(dot(m.inside("v"))); }},
            {"InvalidDerExpression(d); nowhere",
             [](Sketch& m) { m.equations(dot(m.d), dot(m.inside("v"))); }},
            {"passes",
             [](Sketch& m) { m.equation(dot(m.x) + Integ(m.x) + Delay(m.x, 1, 0) + transfer(m.x)); }},
        });
}

TEST(CheckContinuous, RefusesIntegralsAndTransferFunctions)
{
    // The transfer function is reported ahead of the Integ, even though it stands in an unused
    // intermediate and the Integ in an equation.
    expect_verdicts(CheckContinuous{},
                    {
                        {"NonloweredConstruct", [](Sketch& m) { m.equation(1 + m.at("A", Integ(m.x))); }},
                        {"TransferFunctionNotSupported",
                         [](Sketch& m) { m.equation(Integ(m.x)), m.intermediate("w", transfer(m.x)); }},
                        {"passes", [](Sketch& m) { m.equation(der(m.x) + dot(m.x, 2) + Delay(m.x, 1, 0)); }},
                    });
}

TEST(CheckRF, NeedsFixedDelaysContinuousInputsAndNoEvents)
{
    // In the first row the place is that of the delay time, Tau, and not that of the Delay, A; the
    // delay is also reported ahead of the event that holds it. A delay time of 2 * p passes
    // because it depends on a parameter only.
    expect_verdicts(
        CheckRF{},
        {
            {"KorvoNonConstDelay; at Tau",
             [](Sketch& m) { m.event(when(m.at("A", Delay(m.x, m.at("Tau", m.d), 0)), {})); }},
            {"TransferFunctionIDNotContinuous", [](Sketch& m) { m.equation(transfer(m.p)); }},
            {"TransferFunctionIDNotContinuous", [](Sketch& m) { m.equation(transfer(ref("ghost"))); }},
            {"NoEventsAllowed", [](Sketch& m) { m.event(when(m.d, {})); }},
            {"passes", [](Sketch& m) { m.equation(transfer(m.x) + Delay(transfer(m.p), 2 * m.p, 0)); }},
        });
}

TEST(CheckPhasor, RefusesEqualityTestsOfContinuousVariables)
{
    std::string const refused = "ExactlyEqualCompareInFrequencyTime";
    // Only eq is refused, not ne. An x below floor, sign or round does not count as an operand of
    // the comparison, but a second eq below floor is still found. The input u and dot(x) are
    // accepted as operands, and a value of a subsystem is not, even if it is the parameter R.
    // Initial equations and modes are not searched. In the last row i is defined by itself, and
    // the check must still end.
    expect_verdicts(
        CheckPhasor{},
        {
            {refused, [](Sketch& m) { m.equation(eq(floor(m.x), m.x)); }},
            {refused, [](Sketch& m) { m.equation(eq(floor(eq(m.x, 0)), 1)); }},
            {refused, [](Sketch& m) { m.equation(eq(m.inside("R"), 1)); }},
            {refused,
             [](Sketch& m) {
                 // shared first appears outside a comparison, where x does no harm. The check must
                 // look into it again when it returns as an operand of eq.
                 Expression const shared = 2 * m.intermediate("w", m.x + 1);
                 m.equations(shared, eq(shared, 0));
             }},
            {"passes",
             [](Sketch& m) { m.equations(ne(m.x, 0), eq(sign(m.x) + round(m.x), m.d + m.u + dot(m.x))); }},
            {"passes", [](Sketch& m) { m.initialEquation(eq(m.x, 0)), m.equation(m.mode("m", eq(m.x, 0))); }},
            {"passes", [](Sketch& m) { m.equation(eq(m.intermediate("i", floor(ref("i"))), 0)); }},
        });
}

TEST(CheckDer, NamesTheDerivativesThatOnlyInitialEquationsUse)
{
    // An initial equation may use a derivative if the equations use the same order of the same
    // variable, directly or through the intermediates they reach.
    expect_verdicts(
        CheckDer{},
        {
            {"passes",
             [](Sketch& m) {
                 m.equations(dot(m.x), dot(m.x, 2), dot(m.x)), m.initialEquation(dot(m.x, 2) + dot(m.x));
             }},
            {"passes",
             [](Sketch& m) { m.equation(m.intermediate("w", dot(m.x)) - 1), m.initialEquation(dot(m.x)); }},
            {"InvalidInitDerVars; InvalidInitDerVar(x) at Start",
             [](Sketch& m) {
                 // The equation brings only the first derivative of x, and the initial equation
                 // needs the second. The failure names the variable and the note of the initial
                 // equation, not the note at the rate.
                 m.equation(m.intermediate("w", m.at("Rate", dot(m.x))) - 1);
                 m.initialEquation(m.at("Start", m.intermediate("v", dot(m.x, 2))));
             }},
            {"passes",
             [](Sketch& m) {
                 // Two intermediates lie between the equation and dot(x, 2), and it still counts
                 // as used by the equation.
                 Expression const v = m.intermediate("v", dot(m.x, 2));
                 m.equation(m.intermediate("w", v + 1) - 1), m.initialEquation(dot(m.x, 2));
             }},
            {"InvalidInitDerVars; InvalidInitDerVar(x) at Start",
             [](Sketch& m) {
                 m.equation(dot(m.x) + m.intermediate("w", m.x + 1));
                 m.initialEquation(m.at("Start", dot(m.x, 2)));
             }},
            {"InvalidInitDerVars; InvalidInitDerVar(x) at First; InvalidInitDerVar(y)",
             [](Sketch& m) {
                 Expression const y = m.variable("y");
                 m.equation(dot(m.x) + y);
                 m.initialEquation(dot(y) + dot(m.x));
                 m.initialEquation(m.at("First", dot(m.x, 2)));
                 // x is reported once, with the first place where its second derivative occurs. It
                 // comes before y, although the initial equation that holds dot(y) was added
                 // earlier.
                 m.initialEquation(m.at("Second", dot(m.x, 2)));
             }},
            // The equations refuse a Dot of a subsystem's value, whatever the initial equations hold.
            {"BadGet", [](Sketch& m) { m.equation(dot(m.x) + dot(m.inside("v"))); }},
            {"BadGet", [](Sketch& m) { m.equation(dot(m.inside("v"))), m.initialEquation(m.x); }},
            {"BadGet",
             [](Sketch& m) {
                 // The equation uses w, so the Dot inside it is met. In the next row nothing uses
                 // w, and the same Dot passes.
                 m.equation(dot(m.x) + m.intermediate("w", dot(m.inside("v")))), m.initialEquation(dot(m.x));
             }},
            {"passes", [](Sketch& m) { m.equation(dot(m.x)), m.intermediate("w", dot(m.inside("v"))); }},
        });
}

TEST(CheckMassMatrix, NeedsEquationsThatAreAffineInTheDerivatives)
{
    expect_verdicts(CheckMassMatrix({}, noProvider),
                    {
                        {"passes",
                         [](Sketch& m) {
                             // The factor of dot(x) is p / x: it may depend on x as long as it
                             // does not hold dot(x). Constraints are not judged, so the sin of a
                             // derivative passes there.
                             m.equation(m.p * dot(m.x) / m.x + sin(m.x) - m.u), m.constraint(sin(dot(m.x)));
                         }},
                        {"passes", [](Sketch& m) { m.equation(m.x * m.intermediate("w", dot(m.x) + m.x)); }},
                        {"UnsupportedMassMatrix; at Square",
                         [](Sketch& m) {
                             // The initial equation is not affine either, as the last row shows
                             // with a similar one, but the equation is reported first.
                             m.initialEquation(m.at("Start", sin(dot(m.x))));
                             Expression const affine = m.at("Affine", dot(m.x));
                             // The place is the product, which is quadratic in dot(x), and not the
                             // affine term beside it.
                             m.equation(affine + m.at("Square", dot(m.x) * dot(m.x)));
                         }},
                        {"UnsupportedMassMatrix; nowhere",
                         [](Sketch& m) { m.initialEquation(sin(m.intermediate("w", dot(m.x)))); }},
                    });
}

} // namespace
} // namespace mf::core
