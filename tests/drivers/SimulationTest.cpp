// Models go through both pipelines, and a real solver has to find their known solutions.

#include "support/Simulation.hpp"

#include "mfxform/drivers/BasicXform.hpp"
#include "mfxform/drivers/ContinuousXform.hpp"
#include "mfxform/values/FindDifferential.hpp"
#include "support/Circuits.hpp"
#include "support/Testing.hpp"

#include <cmath>
#include <numbers>

namespace mf::core {
namespace {

using namespace support;
using std::numbers::pi;
using testing::DoubleNear;

constexpr Circuit::Node ground = Circuit::ground;
constexpr double tolerance = 1e-6;

System transformed(System const& model)
{
    return ContinuousXform{}(BasicXform{}(model));
}

using Solution = std::map<std::string, std::function<double(double)>>;

// Moves a single run through the times, which are listed in rising order. The simulation comes in
// as an rvalue because it is used up: afterwards it stands at the last time.
void expect_solution(Simulation&& simulation, Solution const& solution,
                     std::initializer_list<double> times = {0.0, 0.5, 1.0, 3.0})
{
    for (double const t : times) {
        simulation.advanceTo(t);
        for (auto const& [name, exact] : solution)
            EXPECT_NEAR(simulation.observe(name), exact(t), tolerance) << name << " at " << t;
    }
}

std::size_t differential_count(System const& system)
{
    return findDifferential(system).differentialVariables.size();
}

TEST(Simulated, AnRcCircuitCharges)
{
    Circuit c(Stage::Inbound);
    c.voltageSource("V", 1, ground, 5);
    c.resistor("R", 1, 2, c.parameter("ohms"));
    c.capacitor("C", 2, ground, 0.25, 1);
    System const out = transformed(c.connect());

    EXPECT_LE(out.equations().size(), 2U);
    // The time constant is 2 * 0.25 = 0.5. The voltage goes from its start of 1 to the source's 5,
    // so the current starts at (5 - 1) / 2 = 2.
    expect_solution(Simulation(out, {.parameters = {{"ohms", Constant(2.0)}}}),
                    {{"C.v", [](double t) { return 5 - 4 * std::exp(-2 * t); }},
                     {"R.i", [](double t) { return 2 * std::exp(-2 * t); }}});
}

TEST(Simulated, ASeriesRlcCircuitRings)
{
    Circuit c(Stage::Inbound);
    c.voltageSource("V", 1, ground, 1);
    c.resistor("R", 1, 2, 2);
    c.inductor("L", 2, 3, 1);
    c.capacitor("C", 3, ground, 0.2);

    // The characteristic equation s^2 + 2s + 5 = 0 has the roots -1 +- 2i, and both states start
    // at 0.
    expect_solution(
        Simulation(transformed(c.connect())),
        {{"C.v", [](double t) { return 1 - std::exp(-t) * (std::cos(2 * t) + std::sin(2 * t) / 2); }},
         {"L.i", [](double t) { return std::exp(-t) * std::sin(2 * t) / 2; }}});
}

TEST(Simulated, ParallelCapacitorsShareACurrentOnceTheirHiddenConstraintIsGone)
{
    for (bool const fromInput : {false, true}) {
        Circuit c(Stage::Inbound);
        c.currentSource("I", 1, ground, fromInput ? c.input("u") : 3);
        c.capacitor("C1", 1, ground, 1);
        c.capacitor("C2", 1, ground, 2);
        // The capacitances add up to 3, so a current of 3 raises the voltage at rate 1, and C2
        // carries two thirds of it.
        auto const current = [=](double t) { return fromInput ? 3 * std::cos(t) : 3; };
        auto const voltage = [=](double t) { return fromInput ? std::sin(t) : t; };

        // With word 0 the constraint that both voltages are equal has to go without index
        // reduction, leaving one state of two.
        AtExit const noIndexReduction = index_reduction_word(0);
        System const out = transformed(c.connect());

        EXPECT_EQ(differential_count(out), 1U);
        expect_solution(
            Simulation(out, {.inputs = {{"u", current}}}),
            {{"C1.v", voltage}, {"C2.v", voltage}, {"C2.i", [=](double t) { return current(t) * 2 / 3; }}});
    }
}

TEST(Simulated, AHalfWaveRectifierSwitchesWhereTheSourceCrossesZero)
{
    Circuit c;
    c.voltageSource("V", 1, ground, sin(Time() + 1));
    c.diode("D", 1, 2, 0.5, 1e4);
    c.resistor("R", 2, ground, 2);
    Simulation simulation(transformed(c.connect()));

    // There is one time in each stretch: the source is positive at 1, negative at 3 and positive
    // again at 6.
    for (double const t : {1.0, 3.0, 6.0}) {
        double const source = std::sin(t + 1);
        // The blocked current at time 3 is only about 7.6e-5 in size, so it needs a finer
        // tolerance than the other tests.
        EXPECT_NEAR(simulation.advanceTo(t).observe("R.i"), source / (source > 0 ? 2.5 : 1e4 + 2),
                    tolerance * 1e-3)
            << t;
    }
    EXPECT_THAT(simulation.switchings(),
                ElementsAre(DoubleNear(pi - 1, tolerance), DoubleNear(2 * pi - 1, tolerance)));
}

TEST(Simulated, AMassWithCoulombFrictionTurnsOnceAndSlidesOneWay)
{
    // Velocity is the potential and force the flow. It starts at -3 against a push of 4 and a friction of 2.
    Circuit c(Stage::Inbound);
    c.currentSource("Push", 1, ground, 4);
    c.capacitor("Mass", 1, ground, 2, -3);
    // While v is negative, push and friction act together and change it at rate (4 + 2) / 2 = 3,
    // so it reaches 0 at time 1. From there the rate is (4 - 2) / 2 = 1, which makes v 2 at time
    // 3. The push is stronger than the friction, so the mass does not stick and the sign switches
    // once.
    c.component("Friction", 1, ground, [](auto const& v, auto const& f) { return f - 2 * sign(v); });
    Simulation simulation(transformed(c.connect()));

    EXPECT_NEAR(simulation.advanceTo(0.5).observe("Mass.v"), -1.5, tolerance);
    EXPECT_NEAR(simulation.advanceTo(3).observe("Mass.v"), 2, tolerance);
    EXPECT_NEAR(simulation.observe("Friction.i"), 2, tolerance);
    EXPECT_THAT(simulation.switchings(), ElementsAre(DoubleNear(1, tolerance)));
}

TEST(Simulated, AVectorStateRotates)
{
    Model m;
    Expression const x = m.variable("x", column({1, 0}), {}, Priority::High);
    m.equation(der(x) - matrix_product(matrix({{0, -1}, {1, 0}}), x));
    m.observable("x", x);

    // The solution is (cos t, sin t), and index 1 counts from 0, so it picks the sine.
    EXPECT_NEAR(Simulation(transformed(m.system())).advanceTo(1).observe("x", 1), std::sin(1), tolerance);
}

TEST(Simulated, ANonlinearSystemOfIndexTwoIsReduced)
{
    Model m;
    Expression const x = m.variable("x", 1.0);
    Expression const y = m.variable("y", 1.0);
    // The starts of x and y satisfy y = x^3, but z gets none, and the equations demand -0.25 for
    // it.
    Expression const z = m.variable("z");
    m.equations(der(x) - z, der(y) + y + z, y - pow(x, 3));
    m.observable("x", x);
    m.observable("y", y);

    for (unsigned const word : {1, 2, 5, 6, 13}) {
        AtExit const method = index_reduction_word(word);
        Simulation simulation(transformed(m.system()));
        // (1 + 3x^2) x' = -x^3 separates.
        for (double const t : {0.5, 2.0}) {
            double const at = simulation.advanceTo(t).observe("x");
            // Integrated from x = 1, the separated equation gives t as a function of x, so the
            // observed x is put in and the time compared.
            EXPECT_NEAR(0.5 / (at * at) - 3 * std::log(at) - 0.5, t, tolerance) << "word " << word;
            EXPECT_NEAR(simulation.observe("y"), at * at * at, tolerance) << "word " << word;
        }
    }
}

TEST(Simulated, AMassOnAGivenPathNeedsAForce)
{
    Model m;
    auto const [x, v, f] = m.variables("x", "v", "f");
    // The given path leaves no state free: v needs x differentiated once, and f needs it twice.
    m.equations(der(x) - v, m.parameter("mass") * der(v) - f, x - sin(Time()));
    m.observable("v", v);
    m.observable("f", f);

    expect_solution(
        Simulation(transformed(m.system()), {.parameters = {{"mass", Constant(3.0)}}}),
        {{"v", [](double t) { return std::cos(t); }}, {"f", [](double t) { return -3 * std::sin(t); }}});
}

TEST(Simulated, RigidlyCoupledMassesMoveAsOne)
{
    Model m;
    auto const [x1, v1, x2, v2, link] = m.variables("x1", "v1", "x2", "v2", "link");
    // The link force cancels when the two force equations are added, which leaves 3 * v' = sin(t).
    // The mass of 2 then needs a force of 2 * sin(t) / 3.
    m.equations(der(x1) - v1, der(v1) - sin(Time()) + link, der(x2) - v2, 2 * der(v2) - link, x1 - x2);
    m.observable("x2", x2);
    m.observable("link", link);

    expect_solution(Simulation(transformed(m.system())),
                    {{"x2", [](double t) { return (t - std::sin(t)) / 3; }},
                     {"link", [](double t) { return 2 * std::sin(t) / 3; }}});
}

TEST(Simulated, ACartesianPendulumFollowsItsAngleEquationForOnePeriod)
{
    constexpr double g = 9.81;
    constexpr double release = 0.8;
    Model cartesian;
    Expression const x = cartesian.variable("x", std::sin(release));
    Expression const y = cartesian.variable("y", -std::cos(release));
    auto const [u, v, tension] = cartesian.variables("u", "v", "tension");
    // With a length of 1, x = sin(angle) and y = -cos(angle) meet the constraint, so the second
    // model can give the same motion without one.
    cartesian.equations(der(x) - u, der(y) - v, der(u) + tension * x, der(v) + tension * y + g,
                        x * x + y * y - 1);
    cartesian.observable("x", x);
    cartesian.observable("y", y);
    Model polar;
    Expression const angle = polar.variable("angle", release, {}, Priority::High);
    polar.equation(der(angle, 2) + g * sin(angle));
    polar.observable("angle", angle);

    AtExit const method = index_reduction_word(1);
    System const out = transformed(cartesian.system());
    Simulation simulation(out);
    Simulation reference(transformed(polar.system()));

    // With no constraint equations, the inner loop below would pass without checking a thing.
    ASSERT_THAT(out.constraint_equations(), Not(IsEmpty()));
    // The function takes the modulus, sin(release / 2). The period comes to about 2.09, against
    // 2.01 from the small-swing formula 2 * pi / sqrt(g).
    double const period = 4 * std::comp_ellint_1(std::sin(release / 2)) / std::sqrt(g);
    for (double const t : {0.3 * period, 0.6 * period, period}) {
        double const expected = reference.advanceTo(t).observe("angle");
        EXPECT_NEAR(simulation.advanceTo(t).observe("x"), std::sin(expected), tolerance);
        EXPECT_NEAR(simulation.observe("y"), -std::cos(expected), tolerance);
        for (ConstraintEquation const& constraint : out.constraint_equations())
            EXPECT_NEAR(simulation.value(constraint.expression()).real(), 0, tolerance)
                << constraint.expression();
    }
    // The reference now stands at one full period and must be back where it was released, which
    // tests it independently of the other model.
    EXPECT_NEAR(reference.observe("angle"), release, tolerance);
}

} // namespace
} // namespace mf::core
