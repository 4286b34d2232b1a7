/*
 * Checks the transform that replaces oscillating variables by an offset and the amplitudes of a
 * cosine and a sine, and samples their equations over one period. The small helpers run the
 * transform and read the three numbers back from a solution. Cases then compare these with
 * amplitudes worked out by hand, or put them back into the original equations. Others cover slow
 * variables that stay in the time domain, the reported samples and records, observables, and the
 * models that are refused.
 */
#include "mfxform/phasor/PhasorTransform.hpp"

#include "mfxform/frame/Provenance.hpp"
#include "mfxform/freqtime/SourceScan.hpp"
#include "support/AlgebraicSolution.hpp"
#include "support/Circuits.hpp"
#include "support/Random.hpp"
#include "support/Solutions.hpp"
#include "support/Testing.hpp"

#include <cmath>

namespace mf::core {
namespace {

using namespace support;
using testing::Pair;

constexpr double w = twoPi * 50;
constexpr double period = 1.0 / 50;
Expression const t = Time();
Expression const mains = sin(w * t);

// Transfer functions are switched on here. The case for rejected models calls the transform
// directly without that setting, which is why a low pass fails there.
PhasorTransform::Result phasors_of(System const& system, std::uint64_t harmonics = 1)
{
    return PhasorTransform({harmonics, PhasorTransform::Settings::withTransferFunctions}, noProvider)(system);
}

System transformed(Model const& m)
{
    System const out = phasors_of(m.system()).system;
    EXPECT_TRUE(wellFormed(out));
    return out;
}

/// The offset, and the amplitudes of the cosine and the sine.
std::vector<double> phasor(Point const& at, std::string const& name, std::size_t element = 0)
{
    // The qualified name keeps argument-dependent lookup on std::string from bringing in std::ref.
    return {at.real(support::ref(name + "_phasor_d"), element),
            at.real(support::ref(name + "_phasor_a"), element),
            at.real(support::ref(name + "_phasor_b"), element)};
}

auto isNear(double d, double a, double b)
{
    // Pointwise also compares the lengths, so a list that does not have three entries fails.
    return testing::Pointwise(testing::DoubleNear(1e-12), {d, a, b});
}

/// 1 / (1 + j*f/50)
Expression low_pass(Expression const& input)
{
    // With r = f/50 the real part is 1/(1 + r*r) and the imaginary part -r/(1 + r*r). At 0 Hz this
    // gives 1, at 50 Hz 0.5 and -0.5. The input has to be a plain reference, since its path is
    // taken.
    Expression const r = ref("f") / 50;
    return TransferFunction(input.path(), Function({path("f")}, 1 / (1 + r * r)),
                            Function({path("f")}, -r / (1 + r * r)), 0);
}

/// A resistor ties each node to an earlier one, so there is a steady state whatever else is added.
System random_circuit(std::uint64_t seed, double omega)
{
    Random random(seed);
    auto const size = [&] { return random.between(0.5, 2); };
    Circuit c;
    // Node 1 is driven by an offset and a sine of random phase, so all three parts of a phasor are
    // put to use.
    c.voltageSource("V", 1, Circuit::ground, 0.5 + sin(omega * t + size()));
    for (std::size_t node = 2; node < 5; ++node) {
        std::string const k = std::to_string(node);
        c.resistor("R" + k, node, random.below(node), size());
        // The second element at a node also goes to an earlier one, and it decides whether the
        // node gains a capacitor, an inductor or a source in step with the first.
        std::size_t const other = random.below(node);
        switch (random.below(3)) {
        case 0: c.capacitor("C" + k, node, other, size()); break;
        case 1: c.inductor("L" + k, node, other, size()); break;
        default: c.currentSource("I" + k, node, other, size() * cos(omega * t));
        }
    }
    return c.connect();
}

TEST(PhasorTransform, TheSolutionSolvesALinearCircuitAtEveryTime)
{
    constexpr double omega = 3;
    for (std::uint64_t seed = 0; seed < 6; ++seed) {
        System const circuit = random_circuit(seed, omega);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + text(circuit));
        Point const solution = algebraic_solution(phasors_of(circuit).system);

        // The phasors are put back as d + a*cos + b*sin, with the derivative omega*(b*cos -
        // a*sin). The original equations must then vanish at times that have nothing to do with
        // the sample points.
        for (double const time : {0.1, 0.77, 12.3}) {
            double const c = std::cos(omega * time), s = std::sin(omega * time);
            Point at = Point(circuit, seed).set(t, time);
            for (std::string const& name : names_of<Continuous>(circuit)) {
                std::vector<double> const x = phasor(solution, name);
                at.set(support::ref(name), x[0] + x[1] * c + x[2] * s)
                    .set(dot(support::ref(name)), omega * (x[2] * c - x[1] * s));
            }
            for (Equation const& equation : circuit.equations())
                EXPECT_NEAR(at.real(equation.expression()), 0, 1e-9) << equation;
        }
    }
}

// For u = sin(w*t) the law dot(v)/w + v = u has the solution v = 0.5*sin - 0.5*cos: its scaled
// derivative is 0.5*cos + 0.5*sin, and the two add up to the sine.
TEST(PhasorTransform, ALowPassAtItsCornerHalvesBothAmplitudesHoweverItIsWritten)
{
    using Law = Expression (*)(Model&, Expression const& v, Expression const& u);
    // The same law with the derivative in the equation, in an intermediate, taken of an
    // intermediate, both at once, and as a transfer function.
    Law const laws[] = {
        [](Model&, auto const& v, auto const& u) { return dot(v) / w + v - u; },
        [](Model& m, auto const& v, auto const& u) { return m.intermediate("i", dot(v) / w) + v - u; },
        [](Model& m, auto const& v, auto const& u) { return dot(m.intermediate("q", v / w)) + v - u; },
        [](Model& m, auto const& v, auto const& u) {
            return m.intermediate("i", dot(m.intermediate("q", v / w))) + v - u;
        },
        [](Model&, auto const& v, auto const& u) { return v - low_pass(u); },
    };
    for (Law const law : laws) {
        for (Expression const& shape : {Expression(1), Expression(column({1, 1}))}) {
            Model m;
            Expression const u = m.variable("u", shape), v = m.variable("v", shape);
            m.equations(u - shape * mains, law(m, v, u));
            SCOPED_TRACE(text(m.system()));
            // Looks at the last element, index 0 for the scalar and 1 for the column, to show that
            // the column is not handled by its first element alone.
            EXPECT_THAT(phasor(algebraic_solution(transformed(m)), "v", shape.constant().numElements() - 1),
                        isNear(0, -0.5, 0.5));
        }
    }
}

TEST(PhasorTransform, ATransferFunctionActsOnEachPartOfItsInput)
{
    Model m;
    auto const [u, v] = m.variables("u", "v");
    // The offset 3 passes with gain 1. The cosine is halved and turned into 0.5*cos + 0.5*sin.
    m.equations(u - 3 - cos(w * t), v - low_pass(u));
    EXPECT_THAT(phasor(algebraic_solution(transformed(m)), "v"), isNear(3, 0.5, 0.5));

    auto const [slow, y] = m.variables("slow", "y");
    // `slow` is fixed by its own differential equation and stays in the time domain. The filter
    // acts on it with its gain at zero frequency, so y has the offset 2 * 4 = 8 and no amplitudes.
    m.equations(dot(slow) + slow, y - 2 * low_pass(slow));
    Point at(transformed(m), 1);
    at.set(slow, 4).set(ref("y_phasor_d"), 8).set(ref("y_phasor_a"), 0).set(ref("y_phasor_b"), 0);
    EXPECT_EQ(at.real(at.system().equations().back().expression()), 0);

    // An intermediate may feed a transfer function while it is slow. One that oscillates, through
    // u or through the time itself, is refused. An empty id means that nothing was thrown.
    for (auto const& [input, id] : {std::pair(2 * slow, ""),
                                    {2 * u, "TransferFunctionNotSupported"},
                                    {mains, "TransferFunctionNotSupported"}}) {
        // A copy for each case, because all of them define the names `input` and `filtered`.
        Model indirect = m;
        indirect.observable("filtered", low_pass(indirect.intermediate("input", input)));
        EXPECT_EQ(failure_of([&] { transformed(indirect); }).id, id) << input;
    }
}

// v has the amplitudes -0.5 and 0.5, so the mean of v*v is (0.25 + 0.25)/2 = 0.25. The scaled
// derivative has amplitudes of the same size. A window of -period turns the sign of its mean,
// while the period is reported once and as positive.
TEST(PhasorTransform, AnIntegralBecomesAMeanOverThePeriod)
{
    Model m;
    auto const [v, square, rate] = m.variables("v", "square", "rate");
    m.equations(dot(v) / w + v - mains, square - m.intermediate("mean", Integ(v * v, period) / period),
                rate - m.intermediate("backwards", Integ(pow(dot(v) / w, 2), -period) / period));

    PhasorTransform::Result const result = phasors_of(m.system());
    Point const solution = algebraic_solution(result.system);
    EXPECT_THAT(result.sensorPeriods, ElementsAre(period));
    EXPECT_THAT(phasor(solution, "square"), isNear(0.25, 0, 0));
    EXPECT_THAT(phasor(solution, "rate"), isNear(-0.25, 0, 0));
}

TEST(PhasorTransform, ReportsItsSamplesAndPassesAVariableOnToItsOffset)
{
    Model m;
    Continuous const original(Priority::High, 7, 1e-3, {MFFlagStrings::interfaceFlag()}, m.origin("B"));
    Expression const x = m.add("B.x", original);
    // The child's record names x as its parent. x itself disappears, so the record has to be
    // redirected to the offset that takes its place.
    Expression const child =
        m.add("child", original.withInfo(make_transforminfo(TransformType::LowerDers, x.path(), original)));
    Expression const gain = m.intermediate("gain", 2 * m.parameter("k"));
    // The frequency is only reached through an intermediate and a derived value, and it is
    // negative. The transform still reports w and 50 as positive numbers.
    m.equation(x - gain * sin(m.intermediate("angle", m.derived("omega", -w) * t + 1)),
               {MFFlagStrings::kvlFlag()});
    m.equation(dot(child) + child);
    m.initialEquation(child - 1);

    PhasorTransform::Result const result = phasors_of(m.system());
    System const& out = result.system;
    EXPECT_EQ(result.baseFrequency, 50);
    EXPECT_THAT(result.angularFrequencies, ElementsAre(0, w));
    // Three unknowns per variable call for three samples, here at thirds of the period of 1/50,
    // each with weight 1/3.
    EXPECT_THAT(result.samplePoints,
                ElementsAre(Pair(0, 1 / 3.0), Pair(1 / 150.0, 1 / 3.0), Pair(2 / 150.0, 1 / 3.0)));
    EXPECT_THAT(result.substitutions, SizeIs(3));
    EXPECT_EQ(text(result.substitutions.at(x.path())),
              "B.x_phasor_d + B.x_phasor_a*phasor_sinusoidals_0 + B.x_phasor_b*phasor_sinusoidals_1");

    // The offset takes over the whole original value, with its flags and origin. The amplitudes
    // take only the 1e-3 and a record that leads to the offset.
    EXPECT_EQ(out.values().at(path("B.x_phasor_d")), original);
    EXPECT_EQ(out.values().at(path("B.x_phasor_b")),
              Continuous(Priority::None, 0, 1e-3, {}, {}, {},
                         make_transforminfo(TransformType::PhasorTransform, path("B.x_phasor_d"), original)));
    EXPECT_EQ(out.values().at(child.path()).get<Continuous>().info()->parent(), ValueTail("x_phasor_d"));
    EXPECT_THAT(names_of<Intermediate>(out), SizeIs(4 + 3 * 3)) << "the gain needs no copies";
    // Three samples of the equation for x, each with its flag, and then the child's equation,
    // which is not sampled. The initial equation is dropped although the child stays a state.
    ASSERT_THAT(out.equations(), SizeIs(4));
    EXPECT_THAT(out.equations()[2].flags(), ElementsAre(MFFlagStrings::kvlFlag()));
    EXPECT_EQ(text(out.equations()[3]), "dot(child) + child");
    EXPECT_THAT(out.initial_equations(), IsEmpty());
}

// With no harmonics a single sample of weight 1 is left and there is no base frequency. The
// derivative of an offset is 0, so `rate` becomes the constant 0 while the equation still refers
// to it.
TEST(PhasorTransform, WithoutSourcesOnlyOffsetsAreUsed)
{
    Model m;
    Expression const x = m.variable("x");
    m.equation(m.intermediate("rate", dot(x)) + x - 2);
    m.observable("y", x, ObservableFlags::Branch);

    PhasorTransform::Result const result = phasors_of(m.system(), 0);
    EXPECT_TRUE(std::isnan(result.baseFrequency));
    EXPECT_THAT(result.samplePoints, ElementsAre(Pair(0, 1)));
    EXPECT_THAT(text(result.system.equations()), ElementsAre("rate + x_phasor_d - 2"));
    EXPECT_EQ(text(result.system.values().at(path("rate"))), "Intermediate(0)");
    EXPECT_THAT(text(result.system.observables()), ElementsAre("y = x_phasor_d"));
    EXPECT_EQ(result.system.observables().at(path("y")).flags(), ObservableFlags::Branch);
}

// v + dot(v)/w is 1 + 2*cos + 6*sin - 2*sin + 6*cos, that is 1 + 8*cos + 4*sin. The mean is 1 and
// the halved coefficients are 4 and 2.
TEST(PhasorTransform, ABranchObservableGainsItsMeanAndHalfItsFourierCoefficients)
{
    Model m;
    auto const [v, slow] = m.variables("v", "slow");
    m.equations(v - (1 + 2 * cos(w * t) + 6 * mains), dot(slow) + slow);
    m.observable("y", Observable(ObservableFlags::Branch + 1, v + dot(v) / w, "A", {}, Priority::Low, 5));
    m.observable("slow", slow);
    // Marked already: the mark is not added twice, which would make it another.
    m.observable("marked", Observable(ObservableFlags::FrequencyDomain + 1, v));

    ObservableMap const out = transformed(m).observables();
    ASSERT_THAT(names(out),
                ElementsAre("y", "y_branch_d", "y_branch_re_1", "y_branch_im_1", "slow", "marked"));
    Point at(transformed(m), 1);
    at.set(ref("v_phasor_d"), 1).set(ref("v_phasor_a"), 2).set(ref("v_phasor_b"), 6);
    std::vector<double> components;
    std::vector<unsigned> flags;
    for (auto const& [name, observable] : out) {
        flags.push_back(observable.flags().value());
        // The original y hands its Branch flag to the three made observables, so just these are
        // evaluated.
        if (observable.flags().has(ObservableFlags::Branch))
            components.push_back(at.real(observable.expression()));
    }
    EXPECT_THAT(components, isNear(1, 4, 2));
    // y keeps its 1 and exchanges Branch for the frequency mark 64, giving 65. The made ones have
    // 64 and Branch, giving 68. `slow` does not oscillate and stays unmarked.
    EXPECT_THAT(flags, ElementsAre(65, 68, 68, 68, 0, 65));
    // Only the mean inherits the initial value 5; the real part starts at 0. The unit carries over
    // to the parts.
    EXPECT_EQ(out.nth(1).second.initial_value(), 5);
    EXPECT_EQ(out.nth(2).second.initial_value(), 0);
    EXPECT_EQ(out.nth(3).second.unit(), Unit("A"));
}

// A variable stays in the time domain if an equation can be matched to its derivative. In dot(x) +
// dot(y) + x with y - 1, one equation can determine one derivative, so x stays and y is replaced.
// With two independent equations in dot(x) and dot(y), both stay.
TEST(PhasorTransform, TheTimeDomainKeepsTheStatesThatItsEquationsDetermine)
{
    Expression const u = ref("u"), x = ref("x"), y = ref("y"), z = ref("z"), pair = ref("pair");
    Expression const other = ref("other"), own = ref("own_phasor_a");
    Expression const p0 = scalar_index_of(dot(pair), 0), p1 = scalar_index_of(dot(pair), 1);
    // The tag marks a quantity handed over from the frequency side. A dot below it does not make u
    // a state, nor does the equation become one to be sampled.
    auto const interface = [](Expression const& e) { return Tag(e, FrequencyTimeInterface()); };
    struct Case {
        // An earlier match may have to give way. For dot(x) + dot(z), dot(y) + dot(x) and dot(y) +
        // y, the last equation needs y, so the second moves to x and the first to z.
        Expressions equations;
        Strings states;
    } const cases[] = {
        {{dot(x) + y, y - x}, {"x"}},
        {{dot(own) + own}, {"own_phasor_a"}},
        {{dot(x) + dot(y) + x, y - 1}, {"x"}},
        {{dot(x) + dot(y) + x, dot(x) - dot(y) + y}, {"x", "y"}},
        {{dot(x) + dot(z) + dot(y), dot(x) + dot(z), dot(y) + y}, {"x", "y", "z"}},
        {{dot(x) + dot(z), dot(y) + dot(x), dot(y) + y}, {"x", "y", "z"}},
        {{dot(pair) + dot(other), dot(pair) - dot(other) + pair}, {"other", "pair"}},
        {{p0 + dot(x), p1 + x, x - 1}, {"pair"}},
        {{p0, dot(x) + p1, p1 + dot(z), p1 + dot(y)}, {"pair", "x", "y"}}, // z does not displace x
        {{dot(x) + dot(y), dot(x) + z, dot(x) - z}, {"x"}},                // there is no full matching
        {{interface(dot(u)) + dot(x) + x}, {"x"}},
        {{dot(x) + x - interface(interface(2 * u) + u)}, {"x"}},
        {{dot(x) + x - Integ(Integ(u, period) + u, period)}, {"x"}},
    };
    for (Case const& c : cases) {
        Model m;
        m.variables("u", "x", "y", "z", "own_phasor_a");
        m.variable("pair", zeros(2));
        m.variable("other", zeros(2));
        m.equation(u - mains);
        for (Expression const& equation : c.equations)
            m.equation(equation);

        System const out = transformed(m);
        Strings states = names_of<Continuous>(out);
        // Drops the made phasors, so that the names left are those of original variables that were
        // not replaced.
        std::erase_if(states,
                      [&](std::string const& name) { return !m.system().values().contains(path(name)); });
        EXPECT_EQ(states, c.states) << text(m.system());
        for (std::string const& state : c.states)
            EXPECT_THAT(text(out), HasSubstr("dot(" + state + ")"));
    }
}

// x is a sine, so 2*x a quarter of a period earlier is 2*sin(w*t - pi/2) = -2*cos(w*t), which is
// why y gets the cosine amplitude -2.
TEST(PhasorTransform, SamplesADelayEarlierAndLeavesAComparisonWithTheTime)
{
    Model m;
    auto const [x, y, z] = m.variables("x", "y", "z");
    Expression const start = m.parameter("start");
    m.equations(x - mains, y - Delay(m.intermediate("twice", 2 * x), period / 4, 0),
                z - Conditional(gt(t, start), x, 0) - Conditional(gt(x, 9), 1, 0));

    Point at(transformed(m), 1);
    at.set(ref("x_phasor_d"), 0).set(ref("x_phasor_a"), 0).set(ref("x_phasor_b"), 1);
    at.set(ref("y_phasor_d"), 0).set(ref("y_phasor_a"), -2).set(ref("y_phasor_b"), 0);
    auto const& equations = at.system().equations();
    for (std::size_t sample = 0; sample < 3; ++sample) {
        // Each equation gives three samples in a row, so 3 to 5 belong to y and 6 to 8 to z.
        // Operand 1 is still a Delay, but its expression has already been sampled at the earlier
        // time.
        Expression const delayed = equations[3 + sample].expression();
        EXPECT_NEAR(at.real(delayed.operand(0) - delayed.operand(1).get<Delay>().expression()), 0, 1e-12);
        // The comparison with a parameter concerns the running time rather than the place within a
        // period, so it keeps `time` even in a sampled equation.
        EXPECT_THAT(text(equations[6 + sample]), HasSubstr("time > start"));
        EXPECT_THAT(text(equations[6 + sample]), Not(HasSubstr("phasor_sinusoidals_")));
    }
}

// An empty id marks an accepted source. A frequency that differs by rounding counts as the same
// one, sin(0*t) counts as constant, and a time may be compared when it enters linearly, but t*t
// may not.
TEST(PhasorTransform, RejectsWhatHasNoSteadyStateOfOneHarmonic)
{
    Expression const x = ref("x"), y = ref("y");
    struct Case {
        Expression source;
        std::string id;
        std::uint64_t harmonics = 1;
    } const cases[] = {
        {mains + cos(w * (1 + 1e-14) * t + y) + sin(0 * t), ""},
        {mains + Conditional(lt(2 * t, ref("k")), 1, 0), ""},
        {mains, "OneHarmonicOnly", 2},
        {mains, "OneHarmonicOnly", 0},
        {sin(y), "NoSinusoidalSourcesFound"},
        {mains + sin(2 * w * t), "FrequencyExceedMaxMode"},
        {Accum(accum::Id::Sum, sin(column({w, 2 * w}) * t)), "FrequencyExceedMaxMode"},
        {mains + sin(2 * w * t) + sin(2.5 * w * t), "NonCommensurateFrequencyTimeSources"},
        {sin(HUGE_VAL * t), "NonCommensurateFrequencyTimeSources"},
        {mains + Integ(x, 2 * period), "InconsistentSensorBaseFrequency"},
        {mains + Integ(x), "IntegPeriodNonPositive"},
        {mains + Integ(x, std::nan("")), "IntegPeriodNonPositive"},
        {sin(ref("k") * t), "ParametricSinusoidalSource"},
        {mains + t, "NonSinusoidalSourceInFrequencyTime"},
        {sin(t * t), "NonSinusoidalSourceInFrequencyTime"},
        {sin(y * t), "NonSinusoidalSourceInFrequencyTime"},
        {mains + Conditional(gt(t * t, 1), 1, 0), "NonSinusoidalSourceInFrequencyTime"},
        {mains + low_pass(y), "TransferFunctionNotSupported"},
    };
    for (Case const& c : cases) {
        Model m;
        m.variables("x", "y");
        m.parameter("k");
        m.equations(x - c.source, y - 1);
        // Only the harmonics are given, so transfer functions are not enabled here.
        EXPECT_EQ(failure_of([&] { PhasorTransform({c.harmonics}, noProvider)(m.system()); }).id, c.id)
            << c.source;
    }
}

// Made names may not collide with existing ones. Values and observables are looked up apart, so a
// parameter named y_branch_d is no obstacle, whereas an observable of that name is.
TEST(PhasorTransform, NamesTheVariableThatItCannotReplace)
{
    struct Case {
        void (*add)(Model&);
        std::string id;
        Strings arguments;
    } const cases[] = {
        {[](Model& m) { m.parameter("B.x_phasor_a"); },
         "FrequencyTimeReservedVariableSuffix",
         {"B.x_phasor_a"}},
        {[](Model& m) { m.observable("y_branch_d", 1); },
         "FrequencyTimeReservedVariableSuffix",
         {"y_branch_d"}},
        {[](Model& m) { m.equation(m.variable("B.x_phasor_a") - 1); }, "", {}}, // it is replaced itself
        {[](Model& m) { m.parameter("y_branch_d"); }, "", {}},
        {[](Model& m) {
             m.variable("both", Join({1, 2}));
         },
         "PhasorUnsupportedVariableType",
         {"both"}},
        {[](Model& m) { m.equation(ref("B.x") - Integ(m.variable("z"), period)); },
         "VariableMarkedTimeAndFrequency",
         {"B.x"}},
    };
    for (Case const& c : cases) {
        Model m;
        // B.x and the observable y come first, since the cases refer to B.x and collide with the
        // names made for these two.
        m.equation(m.variable("B.x") - mains);
        m.observable("y", ref("B.x"), ObservableFlags::Branch);
        c.add(m);
        Failure const failure = failure_of([&] { transformed(m); });
        EXPECT_EQ(failure.id, c.id);
        EXPECT_EQ(failure.arguments, c.arguments);
    }
}

// A Delayed value shows that delays were lowered already. The transform shifts samples inside
// Delay expressions, so it has to run before that. Zero harmonics are asked for because the model
// has no source.
TEST(PhasorTransformDeathTest, MustPrecedeTheLoweringOfDelays)
{
    Model m;
    m.add("earlier", Delayed(1, 1, 0, 1));
    EXPECT_DEATH(phasors_of(m.system(), 0), "Phasor transform should run before delay lowering");
}

// Each intermediate uses the one before it twice, and each of the 60 sums uses its operand twice,
// so the paths number 2^1000 and 2^60. The transform can finish only if it treats each definition
// and node once. Dividing by 4 keeps the intermediates bounded.
TEST(PhasorTransform, HandlesEachDefinitionAndSharedSubtreeOnce)
{
    Model m;
    Expression const x = m.variable("x");
    Expression e = x;
    for (int k = 0; k < 1'000; ++k)
        e = m.intermediate("w" + std::to_string(k), e / 4 + e / 4 + x);
    for (int k = 0; k < 60; ++k)
        e = e + e;
    m.equation(der(e) + Conditional(gt(e, 0), e, Delay(e, 1, 0)) - mains);
    // The single equation is sampled three times.
    EXPECT_THAT(phasors_of(m.system()).system.equations(), SizeIs(3));
}

} // namespace
} // namespace mf::core
