/*
 * Tests a transform for systems in which algebraic equations tie states together. For such a
 * constraint it gives up one state's differential equation, keeps the constraint and appends its
 * time derivative with the known rates put in; with `dcfix` it also integrates sinusoidal sources.
 * Most tests build a Model, send its system through `rewritten` or `leaves_alone`, and then
 * compare the equations as text, evaluate them at a point or simulate them. The others cover split
 * arrays, parents that read a split variable, and long or cyclic definitions.
 */
#include "mfxform/scaling/Irhc.hpp"

#include "mfxform/scaling/ApplyJacobianScaling.hpp"
#include "support/Circuits.hpp"
#include "support/Residuals.hpp"
#include "support/Simulation.hpp"
#include "support/Testing.hpp"

#include <cmath>
#include <random>

namespace mf::core {
namespace {

using namespace support;

Irhc const plain{noProvider};
Irhc const extended{noProvider, /*extend=*/true};
Irhc const dcfixing{noProvider, /*extend=*/false, /*dcfix=*/true};
Irhc const extendedDcfixing{noProvider, /*extend=*/true, /*dcfix=*/true};

Expression const t = Time();

System rewritten(Irhc const& irhc, System const& system)
{
    // Starts as false, so that the transform itself has to set it.
    bool changed = false;
    System const out = irhc(system, changed);
    EXPECT_TRUE(changed) << system;
    EXPECT_TRUE(wellFormed(out));
    return out;
}

bool leaves_alone(Irhc const& irhc, System const& system)
{
    // Starts as true, so that the transform has to clear it. The comparison must stay on the left
    // of &&, since `changed` may be read only after the call.
    bool changed = true;
    return irhc(system, changed) == system && !changed;
}

// The model is taken by value, so a caller can try several sets of residuals on the same base
// model.
Model with_equations(Model m, Expressions const& residuals)
{
    for (Expression const& residual : residuals)
        m.equation(residual);
    return m;
}

// Both capacitors lie across the same two nodes, so their voltages are two states that must be
// equal: the constraint arises from the connections, not from an explicit equation.
System parallel_capacitors(std::function<Expression(Model&)> const& current)
{
    Circuit c;
    c.currentSource("I", 1, Circuit::ground, current(c));
    c.capacitor("C1", 1, Circuit::ground, 1.0);
    c.capacitor("C2", 1, Circuit::ground, 2.0);
    return c.connect();
}

/// Of its three elements, the last two are tied together, so that the middle one becomes algebraic.
Model partly_constrained_array(Flags const& flags = {})
{
    Model m;
    Expression const v = m.add("v", Continuous(Priority::High, column({1, 2, 2}), 1e-3, flags)
                                        .withInitialRange(Range(0, column({7, 8, 9}))));
    Expression const z = m.variable("z");
    // Adding the rows of elements 1 and 2 cancels z. With both equal to s this leaves 2s' + 4s =
    // 0, so they decay from 2 as 2*exp(-2t), while element 0 decays alone as exp(-t).
    m.equations(dot(v) + column({1, 1, 3}) * v + column({0, 1, -1}) * z,
                scalar_index_of(v, 1) - scalar_index_of(v, 2));
    return m;
}

TEST(Irhc, DemotesTheLeftmostStateAndDifferentiatesItsConstraint)
{
    Model m;
    auto const [x1, x2] = m.variables("x1", "x2");
    // The first two rows give x1' = u - x1 and x2' = x1 - x2. Put into x1' - x2' = 0, they yield
    // -2*x1 + x2 + u, which takes the place of the row of dot(x1).
    m.equations(dot(x1) - m.input("u") + x1, dot(x2) - x1 + x2, x1 - x2);
    m.observable("x1", x1, ObservableFlags::Branch);
    m.observable("x2", x2);

    System const out = rewritten(plain, m.system());

    EXPECT_THAT(text(out.equations()), ElementsAre("dot(x2) - x1 + x2", "x1 - x2", "-2*x1 + 1*x2 + 1*u"));
    // The new flag is added to those already there, and only the state that was given up receives
    // it.
    EXPECT_EQ(out.observables().at(path("x1")).flags(),
              ObservableFlags::Branch | ObservableFlags::DemotedState);
    EXPECT_EQ(out.observables().at(path("x2")).flags(), ObservableFlags());
}

TEST(Irhc, KeepsASubnormalCoefficient)
{
    Model m;
    auto const [x1, x2] = m.variables("x1", "x2");
    // The coefficient of x1 becomes -1 - 1e-310, which rounds to -1. That of x2 must survive
    // although it is below the smallest normal double, about 2.2e-308.
    m.equations(dot(x1) - m.input("u") + x1, dot(x2) - x1 + x2, x1 - 1e-310 * x2);

    System const out = rewritten(plain, m.system());

    // The derivative of the constraint, x1' = 1e-310*x2', with x2' put in.
    EXPECT_THAT(text(out.equations()),
                ElementsAre("dot(x2) - x1 + x2", "x1 - 1e-310*x2", "-1*x1 + 1e-310*x2 + 1*u"));
}

TEST(Irhc, ParallelCapacitorsShareTheirCurrent)
{
    struct Case {
        Irhc irhc;
        std::function<Expression(Model&)> source;
        double current; // at the time 2
        double charge;
    };
    // The charge is the integral of the source from 0 to 2: 6 * 2 = 12 for the constant, t*t/2 = 2
    // for the input u = t, and (1 - cos(6))/3 for the sine.
    Case const cases[] = {
        {plain, [](Model&) { return 6.0; }, 6, 12},
        {plain, [](Model& m) { return m.input("u"); }, 2, 2},
        {extended, [](Model&) { return sin(3 * t); }, std::sin(6), (1 - std::cos(6)) / 3},
    };
    for (auto const& [irhc, source, current, charge] : cases) {
        System const scaled = ApplyJacobianScaling{noProvider}(parallel_capacitors(source));
        Simulation run(rewritten(irhc, scaled), {.inputs = {{"u", [](double time) { return time; }}}});
        run.advanceTo(2);
        // The capacitances add up to 3, so the voltage is charge / 3 and the current splits 1 to
        // 2. The constant source gives 4 volts and the currents 2 and 4.
        EXPECT_NEAR(run.observe("C1.v"), charge / 3, 1e-6);
        EXPECT_NEAR(run.observe("C2.v"), charge / 3, 1e-6);
        EXPECT_NEAR(run.observe("C1.i"), current / 3, 1e-6);
        EXPECT_NEAR(run.observe("C2.i"), 2 * current / 3, 1e-6);
    }
}

// M x' + A x + L' z + c = 0 and L x = d, with c and d chosen for a point at which L x' = 0.
TEST(Irhc, TheResultDeterminesTheMultipliersOfARandomConstrainedSystem)
{
    for (unsigned seed = 0; seed < 20; ++seed) {
        std::mt19937 generator(seed);
        auto const draw = [&] { return std::uniform_real_distribution(-1.0, 1.0)(generator); };
        auto const drawColumn = [&] { return column({draw(), draw(), draw(), draw(), draw()}); };
        auto const inner = [](Expression const& a, Expression const& b) {
            return Accum(accum::Id::Sum, a * b);
        };

        Model m;
        Expression const a = m.variable("a", draw());
        Expression const v = m.variable("v", row({draw(), draw(), draw(), draw()}));
        Expression const z[] = {m.variable("z0"), m.variable("z1")};
        // A scalar and a row of four form one 5x1 column, so the constraints mix elements of
        // differently shaped states.
        Expression const x = m.intermediate("x", Concatenate({a, Reshape(v, {4, 1})}, 0));
        Expression const rate = Concatenate({dot(a), Reshape(dot(v), {4, 1})}, 0);

        Point at(m.system(), seed);
        // The simulation starts from the initial values, so the point must hold the same ones for
        // the comparison below to make sense.
        for (Expression const& state : {a, v})
            at.set(state, m.system().values().at(state.path()).get<Continuous>().initial_value().constant());
        // Subtracting the value at the point makes the residual vanish there, whatever the random
        // coefficients are.
        auto const holdingHere = [&](Expression const& e) { return e - at(e); };
        // The inner product is one number added to each row, so the mass matrix is 6 on the
        // diagonal plus five equal rows of draws. Its determinant is 6^4 * (6 + their sum), and as
        // no draw is below -1, it cannot become zero.
        Expression balance = 6 * rate + inner(drawColumn(), rate) + drawColumn() * x;
        for (Expression const& multiplier : z) {
            Expression const any = drawColumn();
            // Takes away the part of `any` along the rate, so that normal and rate are orthogonal
            // at the point. The differentiated constraint therefore holds there too, and the point
            // is a consistent start.
            Expression const normal = at(any - rate * inner(any, rate) / inner(rate, rate));
            m.equation(holdingHere(inner(normal, x)));
            balance = balance + normal * multiplier;
        }
        m.equation(m.intermediate("balance", holdingHere(balance)));
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + text(m.system()));

        Simulation const start(rewritten(plain, m.system()));
        for (Expression const& unknown : {a, v, z[0], z[1]})
            EXPECT_TRUE(nearlyEqual(start.value(unknown), at(unknown), 1e-6)) << unknown;
    }
}

TEST(Irhc, LeavesAloneWhatItCannotTreat)
{
    Model m;
    auto const [x, y, z, w] = m.variables("x", "y", "z", "w");
    Expression const u = m.input("u");
    Expression const p = m.parameter("p");
    struct Case {
        char const* reason;
        Irhc irhc;
        Expressions equations;
    };
    // Each set is tried on its own copy of the model. Under "no constraint" the third equation
    // contains the algebraic z, so it does not tie states alone. Under "dependent constraints" the
    // second is twice the first. In the last set, solving for the rates gives x' = (cos(t) + y +
    // sin(t*t)) / 2, which carries the chirp into the solved rows.
    Case const cases[] = {
        {"no derivative", plain, {x - y, x + y}},
        {"no constraint", plain, {dot(x) - z, dot(y) + z, x - y - z}},
        {"no algebraic equation", extended, {dot(x) - z, dot(y) + z, dot(z) + x - y}},
        {"the constraint holds an input", plain, {dot(x) - z, x - u}},
        {"a nonlinear differential equation", plain, {dot(x) - z, x - 1, dot(w) - w * w}},
        {"a nonlinear algebraic equation", plain, {dot(x) - z, x - 1, w * w - 1}},
        {"a parametric coefficient", extended, {p * dot(x) - z, dot(y) + z, x - y}},
        {"more states than equations", plain, {dot(x) + dot(y) - z, x - y}},
        {"a singular mass matrix", plain, {dot(x) + dot(y) - z, dot(x) + dot(y), x - y}},
        {"dependent constraints", plain, {dot(x) - z, dot(y) + w, x - y, 2 * x - 2 * y}},
        {"the constraint needs a nonlinear row", extended, {dot(x) - z, dot(y) + z * z, x - y}},
        {"a nonlinear row would be solved",
         extended,
         {dot(x) - z, x, dot(y) + dot(w) - y * y, dot(y) - dot(w)}},
        {"the derivative of an input", plain, {dot(x) + dot(u) - z, dot(y) + z, x - y}},
        {"a second derivative", plain, {dot(x) + dot(x, 2) - z, dot(y) + z, x - y}},
        {"the same, integrated", dcfixing, {dot(x) + dot(u) - cos(t)}},
        {"a constant would be integrated", dcfixing, {dot(x) - cos(t) - 1}},
        {"a zero frequency", dcfixing, {dot(x) - cos(0 * t)}},
        {"a chirp", dcfixing, {dot(x) - cos(t * t)}},
        {"a parametric frequency", dcfixing, {dot(x) - cos(p * t)}},
        {"a chirp would be solved", dcfixing, {dot(x) + dot(y) - cos(t), dot(x) - dot(y) - y - sin(t * t)}},
    };
    for (auto const& [reason, irhc, equations] : cases)
        EXPECT_TRUE(leaves_alone(irhc, with_equations(m, equations).system())) << reason;
}

TEST(Irhc, CarriesAlongEquationsThatNeedNoRewriting)
{
    // In the first two sets x' = z turns the derivative of x - 1 into 1*z, and the unrelated rows
    // keep their wording and relative order.
    Model m;
    auto const [x, y, z] = m.variables("x", "y", "z");
    Expression const v = m.variable("v", zeros(2));
    Expression const u = m.input("u");

    // The Dot of an input needs no `extend`.
    EXPECT_THAT(
        text(rewritten(plain, with_equations(m, {dot(y) + dot(u), dot(x) - z, x - 1}).system()).equations()),
        ElementsAre("dot(y) + dot(u)", "x - 1", "1*z"));
    // The second element of the array must not be taken for the second equation.
    EXPECT_THAT(
        text(rewritten(extended, with_equations(m, {dot(v) - v * v, dot(x) - z, x - 1, y * y - 1}).system())
                 .equations()),
        ElementsAre("dot(v) - v*v", "x - 1", "y*y - 1", "1*z"));
    // There is neither an algebraic equation nor a sinusoid here, so even both options together
    // find nothing to do.
    EXPECT_TRUE(
        leaves_alone(extendedDcfixing,
                     with_equations(m, {dot(v) - v, dot(x) + dot(y), dot(x) - dot(y) - y * y}).system()));
}

TEST(Irhc, SplitsAnArrayOfWhichOnlyAPartBecomesAlgebraic)
{
    System const out = rewritten(plain, partly_constrained_array().system());

    // Elements 0 and 2 remain states in diff0 and element 1 moves to alg0. Attributes are cut the
    // same way: the upper limits 7, 8, 9 become 7 and 9, while the scalar lower limit stays a
    // scalar.
    EXPECT_THAT(names_of<Continuous>(out), UnorderedElementsAre("alg0", "diff0", "z"));
    Point const at(out, 1);
    auto const& part = out.values().at(path("diff0")).get<Continuous>();
    EXPECT_EQ(at(part.initial_value()), column({1, 2}));
    EXPECT_EQ(at(part.initial_range()->min()), Constant(0.0));
    EXPECT_EQ(at(part.initial_range()->max()), column({7, 9}));
    EXPECT_EQ(part.priority(), Priority::High);
    EXPECT_EQ(part.abstol(), 1e-3);
    EXPECT_EQ(part.info()->type(), TransformType::Irhc);

    double const tied = 2 * std::exp(-2);
    EXPECT_TRUE(
        nearlyEqual(Simulation(out).advanceTo(1).value(ref("v")), column({std::exp(-1), tied, tied}), 1e-6));
}

TEST(Irhc, ASplitArrayKeepsAllItsDimensions)
{
    Model m;
    Type const cube = Type::array({2, 1, 2});
    // Only the last of the four elements is constrained, yet the reassembled v must keep its
    // middle dimension of length 1.
    Expression const v = m.variable("v", make_constant(cube));
    m.equations(dot(v) - m.variable("z"), scalar_index_of(v, 3));

    EXPECT_EQ(Point(rewritten(plain, m.system()), 1).typeOf(v), cube);
}

TEST(Irhc, LeavesNoDotOfASplitArrayBehind)
{
    Model m = partly_constrained_array();
    // `inner` and `rate` contain dot(v) but no equation uses them, so they are removed. v itself
    // lives on as an intermediate made from its parts.
    Expression const rate = m.intermediate("rate", 2 * m.intermediate("inner", dot(ref("v"))));
    m.intermediate("unrelated", ref("z"));
    EXPECT_THAT(names_of<Intermediate>(rewritten(plain, m.system())), UnorderedElementsAre("unrelated", "v"));

    // Each use keeps a dot(v) alive, directly or through `rate`, in a place where it would outlast
    // the split. The whole system must then be left as it was.
    std::function<void(Model&)> const uses[] = {
        [&](Model& user) { user.initialEquation(dot(ref("v"))); },
        [&](Model& user) { user.observable("rate", rate); },
        [&](Model& user) { user.observable("jerk", dot(rate)); },
        [&](Model& user) { user.mode("rising", gt(rate, 0)); },
        [&](Model& user) { user.equation(user.variable("y") - sin(scalar_index_of(rate, 0))); },
    };
    for (auto const& use : uses) {
        Model user = m;
        use(user);
        EXPECT_TRUE(leaves_alone(extended, user.system())) << user.system();
    }
}

TEST(Irhc, DcfixIntegratesSinusoidsWithoutAConstant)
{
    Model m;
    Expression const x = m.variable("x");
    Expression const k = m.constant("k", 4);
    Expression const phase = m.intermediate("phase", k * t + 1);
    // x' + sin(2t + 1) = 0 becomes x - cos(2t + 1)/2 = 0 with a zero constant of integration, so x
    // starts at cos(1)/2 and not at its initial value 0. In the last case the frequency 4 and the
    // amplitude 3 are found through a constant and intermediates.
    std::pair<Expression, std::string> const cases[] = {
        {sin(2 * t + 1), "1*x + 1*-(cos(2*time + 1)/2)"},
        {cos(t), "1*x + 1*(sin(time)/1)"},
        {m.intermediate("wave", m.intermediate("gain", 3) * cos(phase)), "1*x + 1*(3*(sin(phase)/4))"},
    };
    for (auto const& [source, constraint] : cases)
        EXPECT_THAT(text(rewritten(dcfixing, with_equations(m, {dot(x) + source}).system()).equations()),
                    ElementsAre(constraint));

    Expression const v = m.variable("v", zeros(2));
    Simulation run(rewritten(dcfixing, with_equations(m, {dot(v) - column({1, 2}) * cos(t), x}).system()));
    EXPECT_TRUE(nearlyEqual(run.advanceTo(1).value(v), column({std::sin(1), 2 * std::sin(1)}), 1e-6));
}

TEST(Irhc, DcfixGivesTheExplicitRowsTheSinusoidsThemselves)
{
    Model m;
    auto const [x, y] = m.variables("x", "y");
    // Here x' + y' = cos(t) and x' - y' = y. Their difference gives y' + y/2 - cos(t)/2 = 0, which
    // stays a differential row, and the first integrates to x + y - sin(t) = 0.
    m.equations(m.intermediate("mixed", dot(x) - 2 * cos(t) / 2) + dot(y), dot(x) - dot(y) - y);

    System const out = rewritten(dcfixing, m.system());

    ASSERT_THAT(out.equations(), SizeIs(2));
    // The rows are compared by value at a point, so the test does not depend on how the terms are
    // arranged.
    Point const at(out, 1);
    EXPECT_TRUE(nearlyEqual(at(out.equations()[0].expression()), at(dot(y) + y / 2 - cos(t) / 2)));
    EXPECT_TRUE(nearlyEqual(at(out.equations()[1].expression()), at(x + y - sin(t))));
}

TEST(Irhc, DcfixDropsOnlyTheConstraintsThatItCannotIntegrate)
{
    Model m;
    auto const [x, y, i] = m.variables("x", "y", "i");
    // The chirp has no elementary integral, so x keeps its differential equation. Eliminating i
    // from the other two rows leaves 2y' = sin(t), which integrates to y = -cos(t)/2; y thus
    // starts at -0.5.
    m.equations(dot(x) - cos(t * t), 2 * dot(y) - i + 1, i - 1 - sin(t));

    Simulation run(rewritten(dcfixing, m.system()));

    EXPECT_NEAR(run.advanceTo(1).value(y).real(), -std::cos(1) / 2, 1e-6);
    EXPECT_NEAR(run.value(x).real(), 0.9045242379, 1e-6); // Fresnel's integral
}

TEST(Irhc, AParentFollowsTheSplitOfAnInterfaceVariable)
{
    Model m;
    m.defineClass("Part", partly_constrained_array({MFFlagStrings::interfaceFlag()}));
    Instance const a = m.instance("a", "Part");
    Instance const b = m.instance("b", "Part");
    auto const [x, y] = m.variables("x", "y");
    m.observable("seen", b["v"]);
    // The class turns v from a state into an intermediate, so the parent can no longer read it as
    // a variable. It gets its own intermediates instead, numbered as they are met: b through the
    // observable first, then a.
    m.equations(dot(x) - y - scalar_index_of(a["v"], 2) - 2 * scalar_index_of(b["v"], 1), x - 1);
    SystemBundleTransformContext context;
    bool changed = false;

    SystemBundle const out = plain(m.bundle(), context, changed);

    EXPECT_TRUE(changed);
    EXPECT_TRUE(context.dependencyContext().contains("Irhc"));
    ASSERT_TRUE(wellFormed(out));
    EXPECT_THAT(text(out.topSystem().observables()), ElementsAre("seen = subsys_value0"));
    EXPECT_THAT(names_of<Intermediate>(out.topSystem()), ElementsAre("subsys_value0", "subsys_value1"));
    Point const at(out, 1);
    EXPECT_EQ(at(ref("subsys_value0")), at.inside(b.id)(ref("v")));
    ASSERT_THAT(out.topSystem().equations(), SizeIs(2));
    // x' = 0 follows from x - 1, so the appended row is y + a.v[2] + 2*b.v[1].
    EXPECT_NEAR(at.real(out.topSystem().equations()[1].expression()),
                at.real(y) + at.inside(a.id).real(ref("v"), 2) + 2 * at.inside(b.id).real(ref("v"), 1),
                1e-12);

    // A second run must change nothing and reset `changed`, which is still true from the first.
    EXPECT_EQ(plain(out, context, changed), out);
    EXPECT_FALSE(changed);
}

TEST(Irhc, NamesACycleOfDefinitions)
{
    Model m;
    m.equation(dot(m.variable("x")) + m.intermediate("loop", ref("x") + ref("loop")));
    Failure const failure = failure_of([&] { plain(m.system()); });
    EXPECT_EQ(failure.id, "CyclicDefinition");
    EXPECT_THAT(failure.arguments, ElementsAre("loop"));
}

TEST(Irhc, FollowsLongChainsOfDefinitionsAndSharedExpressions)
{
    Model m;
    auto const [x, y] = m.variables("x", "y");
    // Each of the 60 steps uses w twice. Written out as a tree this would have 2^60 leaves, so a
    // shared expression must be visited once and not once per use.
    Expression w = cos(t) + dot(x);
    for (int k = 0; k < 60; ++k)
        w = (w + w) / 2;
    // An even number of negations cancels out, so the last w still equals cos(t) + dot(x), and the
    // pair of equations yields one integrated and one explicit row.
    for (int k = 0; k < 20'000; ++k)
        w = m.intermediate("w" + std::to_string(k), -w);
    m.equations(w + dot(y), dot(x) - dot(y) - y);

    EXPECT_THAT(rewritten(dcfixing, m.system()).equations(), SizeIs(2));
}

} // namespace
} // namespace mf::core
