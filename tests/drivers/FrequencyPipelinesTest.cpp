/*
 * Runs circuits and hand-made models through two frequency-domain pipelines and checks values,
 * steps and refusals. Circuits pass through BasicXform before PhasorXform, and where values matter
 * the result is solved as algebraic equations and compared with ordinary circuit theory.
 * steps_of() records the names of the steps that ran. KorvoXform is checked through its tagged
 * equations instead, at a point whose values should satisfy them.
 */
#include "mfxform/checks/CheckRF.hpp"
#include "mfxform/drivers/BasicXform.hpp"
#include "mfxform/drivers/KorvoXform.hpp"
#include "mfxform/drivers/PhasorXform.hpp"
#include "mfxform/freqtime/SourceScan.hpp"
#include "mfxform/phasor/RFTransform.hpp"
#include "support/AlgebraicSolution.hpp"
#include "support/Circuits.hpp"
#include "support/Solutions.hpp"
#include "support/Testing.hpp"

#include <complex>

namespace mf::core {
namespace {

using namespace support;
using namespace std::complex_literals;
using testing::StartsWith;

constexpr double w = twoPi * 50;
Expression const mains = sin(w * Time());

Strings steps_of(FunctionRef<void()> action)
{
    Strings steps;
    // The hook needs a name, as a temporary would be gone before action() runs. It is handed each
    // step as a callable and has to run it itself.
    AtExit const hook = instrumented_by([&](auto const& name, auto const& step) {
        steps.push_back(name.str());
        step();
    });
    action();
    return steps;
}

TEST(PhasorXform, ASeriesCircuitDrawsTheCurrentOfItsComplexImpedance)
{
    constexpr double r = 3, l = 0.02, c = 1e-3;
    Circuit circuit;
    circuit.voltageSource("V", 1, Circuit::ground, 10 * cos(w * Time() + 0.3));
    circuit.observable("i", circuit.resistor("R", 1, 2, r).i, ObservableFlags::Branch, "A");
    circuit.component("L", 2, 3, [&](auto const& v, auto const& i) { return l * der(i) - v; });
    circuit.component("C", 3, Circuit::ground, [&](auto const& v, auto const& i) { return c * der(v) - i; });

    System const out = PhasorXform({.harmonicCount = 1})(BasicXform{}(circuit.connect()));

    Point solution = algebraic_solution(out);
    auto const observed = [&](char const* name) {
        return solution.real(out.observables().at(path(name)).expression());
    };
    // The reactances are about 6.28 and -3.18, which with a resistance of 3 make an impedance of
    // size 4.31 and a current of about 2.32.
    std::complex const expected = std::polar(10.0, 0.3) / (r + 1i * w * l + 1.0 / (1i * w * c));
    // The observables hold half the amplitude, with the imaginary part of opposite sign.
    std::complex const found = 2.0 * (observed("i_branch_re_1") - 1i * observed("i_branch_im_1"));
    EXPECT_NEAR(std::abs(found), std::abs(expected), 1e-9);
    EXPECT_NEAR(std::arg(found), std::arg(expected), 1e-9);
    // The amplitudes were solved without a time; the rebuilt waveform needs one.
    solution.set(Time(), 0.0123);
    EXPECT_NEAR(observed("R.i"), (expected * std::exp(1i * w * 0.0123)).real(), 1e-9);
}

TEST(PhasorXform, ASensorCarriesTheMeanPowerIntoTheTimeDomain)
{
    Circuit c;
    c.voltageSource("V", 1, Circuit::ground, mains);
    auto const [v, i] = c.resistor("R", 1, 2, 1);
    c.component("C", 2, Circuit::ground,
                [](auto const& volts, auto const& amperes) { return der(volts) / w - amperes; });
    auto const [power, mean, heat] = c.variables("power", "mean", "heat");
    c.equation(power - v * i, {MFFlagStrings::signalFlag()});
    // The window of 0.02 is one period of mains and 50 is its inverse, so mean is the average of
    // power.
    c.equations(mean - 50 * Integ(power, 0.02), der(heat) + heat - mean);
    c.observable("watts", mean);
    BasicXform basic;
    basic.integTransformMode(IntegTransform::TransformMode::KeepWindow);
    System const in = basic(c.connect());

    System const frequencyTime = PhasorXform({0})(in);
    EXPECT_EQ(equation_count(frequencyTime), unknown_count(frequencyTime));
    EXPECT_TRUE(
        hasFlag(frequencyTime.values().at(heat.path()).get<Continuous>().flags(), MFFlagStrings::timeFlag()));

    // With the state pinned, the rest is algebraic.
    System const phasors = PhasorXform({1})(in);
    Vector<Equation> equations;
    // An equation with a derivative becomes heat = 0, which keeps the number of equations, and
    // mean does not read heat.
    for (Equation const& equation : phasors.equations())
        equations.push_back(equation.expression().contains(Kind::Dot) ? Equation(heat) : equation);
    Point const solution = algebraic_solution(phasors.withEquations(equations));
    // The capacitor's reactance has size 1 like the resistor, so the current has amplitude 1 /
    // sqrt(2), and the mean power is half its square.
    EXPECT_NEAR(solution.real(phasors.observables().at(path("watts")).expression()), 0.25, 1e-9);
}

TEST(PhasorXform, TheHarmonicCountChoosesTheStepAndTheIndexIsNeverReduced)
{
    // Asks for index reduction, so that its absence from the steps below means something.
    AtExit const word = index_reduction_word(5);
    System const ladder = BasicXform{}(rc_ladder(20, mains, Stage::Inbound));
    for (std::uint64_t const count : {0, 1, 2}) {
        for (bool const forDiagnostics : {false, true}) {
            System out;
            Strings const steps = steps_of([&] { out = PhasorXform({count}, {}, forDiagnostics)(ladder); });

            EXPECT_EQ(steps.front(), count == 1 ? "PhasorXform.PhasorTransform" : "PhasorXform.PhasorBasic");
            EXPECT_THAT(std::span(steps).subspan(1), testing::Each(StartsWith("MF.ContinuousXform.")));
            EXPECT_EQ(std::ranges::count(steps, "MF.ContinuousXform.Irhc"), !forDiagnostics);
            EXPECT_THAT(steps, Not(Contains(HasSubstr("IndexReduction"))));
            EXPECT_EQ(equation_count(out), unknown_count(out));
        }
    }
}

TEST(PhasorXform, ChecksFirstAndAdmitsANonlinearCircuitOnlyForDiagnostics)
{
    Model m;
    Expression const x = m.variable("x");
    m.equation(dot(x) + x * x - mains);
    EXPECT_EQ(failure_of([&] { PhasorXform({0})(m.system()); }).id, "NonlinearityInFrequencyTime");
    EXPECT_EQ(failure_of([&] { PhasorXform({0}, {}, /*forDiagnostics=*/true)(m.system()); }).id, "");

    m.equation(m.variable("y") - Conditional(eq(x, 0), 1, 2));
    SystemBundleTransformContext context;
    // The model still holds x * x, yet with a harmonic count of 1 the exact comparison is what
    // gets reported.
    EXPECT_EQ(failure_of([&] { PhasorXform({1})(m.system()); }).id, "ExactlyEqualCompareInFrequencyTime");
    // With this count a bundle ends the process once it gets to the transform, so receiving an id
    // shows that the checks come first.
    EXPECT_EQ(failure_of([&] { PhasorXform({1})(m.bundle(), context); }).id,
              "ExactlyEqualCompareInFrequencyTime");
}

TEST(PhasorXformDeathTest, TheBundleEntryIsForFrequencyTimeOnly)
{
    Model section, m;
    Expression const in = section.variable("in", 0, {MFFlagStrings::interfaceFlag()});
    Expression const v = section.variable("v");
    section.equation(der(v) + v - in);
    m.defineClass("Section", section);
    m.equation(m.instance("s", "Section")["in"] - mains);
    SystemBundleTransformContext context;
    SystemBundle const basic = BasicXform{}(m.bundle(), context);

    EXPECT_DEATH(PhasorXform({1})(basic, context), "Scalable build does not support PhasorTransform");
    SystemBundle out;
    // The same bundle can be used again, since the death above took place in a child process.
    Strings const steps = steps_of([&] { out = PhasorXform({0})(basic, context); });
    EXPECT_EQ(steps.front(), "PhasorXform.PhasorBasic");
    EXPECT_THAT(steps, Contains("MF.ContinuousXform.Irhc"));
    EXPECT_TRUE(wellFormed(out));
    EXPECT_THAT(text(out.topSystem().equations()), ElementsAre(HasSubstr("discTime0")));
}

TEST(KorvoXform, KeepsTheTaggedEquationsOfAFilterAndADelayLine)
{
    Model m;
    auto const [x, y, z] = m.variables("x", "y", "z");
    Expression const f = ref("f");
    Function const real({f.path()}, f), imag({f.path()}, -f * f);
    m.equations(x - sin(m.input("u")), y - TransferFunction(x.path(), real, imag, 0.5),
                z - Delay(y, 0.25, 0));

    System out;
    EXPECT_THAT(steps_of([&] { out = KorvoXform{}(m.system()); }), IsEmpty());

    constexpr double frequency = 3;
    // At frequency 3 the filter is 3 - 9i, so the output is 19.5 + 1.5i. These numbers are exact
    // in a double, which lets the residuals be compared with 0. Time() carries the frequency in
    // the transformed equations.
    std::complex const input = 0.5 + 2i, output = (frequency - 1i * frequency * frequency) * input;
    Expression const xi = ref("rf_complex_0"), yr = ref("rf_complex_1"), yi = ref("rf_complex_2");
    Expression const in = ref("rf_complex_3"), delayed = ref("rf_complex_4");
    Point at(out, 1);
    at.set(Time(), frequency).set(x, input.real()).set(xi, input.imag());
    at.set(yr, output.real()).set(yi, output.imag());

    auto const tagged = [&](qvf::ZtId domain) {
        auto const found = std::ranges::find(out.equations(), Flags{domain}, &Equation::flags);
        // A missing tag gives Time(), which is 3 at this point, so the checks fail instead of
        // reading past the end.
        return found == out.equations().end() ? Time() : found->expression();
    };
    EXPECT_EQ(at.real(tagged(RFTransform::domainTagFrequencyRe())), 0);
    EXPECT_EQ(at.real(tagged(RFTransform::domainTagFrequencyIm())), 0);
    // The weights 1 to 4 are the places of x, xi, yr and yi, so a wrong order is noticed; 0.5 is
    // the last argument of the transfer function.
    EXPECT_EQ(tagged(RFTransform::domainTagComplex()),
              sum_of({1 * x, 2 * xi, 3 * yr, 4 * yi, 0.5 * Time()}) / 4);
    EXPECT_EQ(tagged(RFTransform::domainTagDelay()), sum_of({delayed, 2 * in, 0.25}) / 2);
    EXPECT_EQ(at.real(z), at.real(delayed));
}

TEST(KorvoXform, EliminatesAgainOnceAHiddenConstraintIsRemoved)
{
    Model m;
    auto const [a, b, i] = m.variables("a", "b", "i");
    m.equations(dot(a) - i, dot(b) + b + i - m.input("u"), a - b);

    System const out = KorvoXform{}(m.system());
    // With a equal to b, the first two equations combine to 2 * dot(a) + a = u, so one variable
    // and one equation are enough.
    EXPECT_THAT(names_of<Continuous>(out), SizeIs(1)) << text(out);
    EXPECT_THAT(out.equations(), SizeIs(1));
}

TEST(KorvoXform, TakesNoEvents)
{
    Model m;
    m.event(when(Edge(gt(Time(), 1)), {m.discrete("d") - 1}));
    EXPECT_THROW(KorvoXform{}(m.system()), CheckRF::NoEventsAllowed);
}

} // namespace
} // namespace mf::core
