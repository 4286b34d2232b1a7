/*
 * Checks how Discontinuity rewrites jumps such as comparisons, abs, floor or max. Each jump is
 * replaced by an expression over a Mode, a value that stays frozen while the solver integrates,
 * and a zero crossing is added that tells when the mode has to be computed again. The first tests
 * compare the text of modes, equations and crossings; later ones cover guards, origins, sorting
 * and refusals. Random expressions and a simulated rectifier then confirm that the crossings fire
 * where the frozen form stops being right. The fixture gives the table-driven tests a common set
 * of variables.
 */
#include "mfxform/zero_crossings/Discontinuity.hpp"

#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Tags.hpp"

#include "support/Circuits.hpp"
#include "support/RandomExpressions.hpp"
#include "support/Residuals.hpp"
#include "support/Simulation.hpp"
#include "support/Testing.hpp"

#include <cmath>

namespace mf::core {
namespace {

using namespace support;

System transformed(Model const& m, bool ignoreNoEvent = false)
{
    return Discontinuity{noProvider, ignoreNoEvent}(m.system());
}

Expression no_event(Expression const& e)
{
    return Tag(e, NoEvent());
}

/// "x - 0 > 0", "x - 0 >= 0" or "x sign", by the type.
Strings crossings(System const& system)
{
    // Indexed by the number of the crossing's type, so the order of the strings must follow that
    // of the enumerators.
    constexpr char const* types[] = {" >= 0", " > 0", " sign"};
    Strings lines;
    for (Zc const& zc : system.zcs())
        lines.push_back(text(zc) + types[zc.type()]);
    return lines;
}

// Lists the definitions in the order the system holds its values, which lets the tests compare
// them place by place.
Strings modes(System const& system)
{
    Strings lines;
    for (auto const& [path, value] : system.values())
        if (value.is<Mode>())
            lines.push_back(text(*value.definition()));
    return lines;
}

struct DiscontinuityTest : testing::Test {
    Model m;
    Expression x = m.variable("x"), y = m.variable("y"), z = m.variable("z");
    Expression u = m.variable("u", zeros(3)), p = m.parameter("p");

    // Adds the residual to a copy, so one case does not see the equation of another. Values that a
    // test adds to m itself are shared by its later cases.
    System of(Expression const& residual, bool ignoreNoEvent = false) const
    {
        Model model = m;
        model.equation(residual);
        return transformed(model, ignoreNoEvent);
    }
};

TEST_F(DiscontinuityTest, FindsTheCrossingOfACondition)
{
    // held and shielded are part of the system in all the cases below, but a case that does not
    // use them expects no mode for them.
    Expression const held = m.intermediate("held", gt(x, 0));
    Expression const shielded = m.intermediate("shielded", no_event(gt(x, 0)));
    Expression const n = m.input("n", Type::scalar(ElementType::Int32));
    // A comparison becomes a difference, and its strictness decides between > and >=. Negation
    // flips both the sign and the strictness. For eq both differences must reach zero: x = y = 3
    // gives min(0, 0) >= 0, which holds, while x = 4 gives min(1, -1) = -1, which does not. A mix
    // of strict and non-strict parts, or a comparison of integers, is watched as the boolean
    // itself, which is why a second "> 0" follows the condition. A condition on the parameter p
    // alone cannot change and needs no crossing.
    std::pair<Expression, Strings> const cases[] = {
        {gt(x, 0), {"x - 0 > 0"}},
        {ge(x, y), {"x - y >= 0"}},
        {le(x, y), {"y - x >= 0"}},
        {!lt(x, y), {"-(y - x) >= 0"}},
        {eq(x, y), {"min(x - y, y - x) >= 0"}},
        {ne(x, y), {"max(x - y, y - x) > 0"}},
        {no_event(gt(x, 0)) || gt(y, 1), {"max(x - 0, y - 1) > 0"}},
        {gt(x, 0) && ge(y, 1), {"x > 0 && y >= 1 > 0"}},
        {gt(n, 0), {"n > 0 > 0"}},
        {scalar_index_of(gt(u, x), 2), {"(u - x)[2] > 0"}},
        {held, {"held > 0"}},
        {Extract(Join({x, gt(x, 0)}), 1), {"extract({x, x > 0}, 1) > 0"}},
        {gt(p, 0), {}},
        {no_event(held), {}},
        {shielded, {}},
    };
    for (auto const& [condition, expected] : cases) {
        System const out = of(Conditional(condition, x, y));
        EXPECT_EQ(crossings(out), expected) << condition;
        // The mode holds the condition just as it was written and exists in those cases that have
        // a crossing.
        EXPECT_EQ(modes(out), expected.empty() ? Strings{} : Strings{text(condition)});
    }
    // With ignoreNoEvent the shield has no effect, and the same condition does get a crossing.
    EXPECT_THAT(crossings(of(Conditional(shielded, x, y), true)), ElementsAre("shielded > 0"));
}

TEST_F(DiscontinuityTest, HangsEachJumpOnAMode)
{
    struct Case {
        Expression in;
        std::string out;
        Strings modes;
        Strings crossings;
    };
    // This is the largest signed 32-bit integer. For larger arguments the second mode of floor,
    // ceil and round switches from the frozen value back to the plain function.
    std::string const large = "abs(x) > 2147483647", largeCrossing = "abs(x) - 2147483647 > 0";
    // The output must equal the input as long as the modes are current. For abs at x = -3, m0 is
    // false and (0 - 1) * -3 gives 3. For the maximum of x = 1, y = 5, z = 2, m0 is false and m1
    // true, which picks y. For floor at x = 2.7, m0 is 2, and both 2.7 - 3 and 2 - 2.7 are
    // negative; at x = 3 the first reaches 0 and the mode is renewed.
    Case const cases[] = {
        {abs(x), "(2*real(m0) - 1)*x", {"x >= 0"}, {"x - 0 >= 0"}},
        {abs(p), "abs(p)", {}, {}},
        {no_event(abs(x)), "abs(x)", {}, {}},
        {sign(x) + Conversion(ElementType::Real, sign(x)), "m0 + m0", {"sign(x)"}, {"x sign"}},
        {Op(op::Id::Max, {x, y, z}),
         "m0 ? x : m1 ? y : z",
         {"x >= max(y, z)", "y >= z"},
         {"x - max(y, z) >= 0", "y - z >= 0"}},
        {min(u, x), "where(m0, u, repmat(array(x), 3x1))", {"u <= x"}, {"x - u >= 0"}},
        {Accum(accum::Id::Max, u), "take(u, m0)", {"argmax(u)"}, {"argmax(u) != m0 > 0"}},
        {Conversion(ElementType::Real, Accum(accum::Id::Any, gt(u, 0))),
         "real(m0)",
         {"any(u > 0)"},
         {"any(u > 0) > 0"}},
        {ScalarIndex(sign(u), {Conversion(ElementType::Int32, x)}), // the index is numbered first
         "m1[m0]",
         {"int32(x)", "sign(u)"},
         {"int32(x) != m0 > 0", "u sign"}},
        {floor(x),
         "real(m1)*floor(x) + real(!m1)*m0",
         {"floor(x)", large},
         {"x - (m0 + 1) >= 0", "m0 - x > 0", largeCrossing}},
        {ceil(x),
         "real(m1)*ceil(x) + real(!m1)*m0",
         {"ceil(x)", large},
         {"m0 + -1 - x >= 0", "x - m0 > 0", largeCrossing}},
        {round(x),
         "real(m1)*round(x) + real(!m1)*m0",
         {"round(x)", large},
         {"max(round(x) - m0, m0 - round(x)) > 0", largeCrossing}},
        {rem(x, y), "real(m0)*rem(abs(x), y) + real(!m0)*-rem(abs(x), y)", {"x >= 0"}, {"x - 0 >= 0"}},
    };
    for (Case const& c : cases) {
        System const out = of(c.in);
        EXPECT_THAT(text(out.equations()), ElementsAre(c.out));
        EXPECT_EQ(modes(out), c.modes);
        // The order of crossings has its own tests further down, so here any order will do.
        EXPECT_THAT(crossings(out), testing::UnorderedElementsAreArray(c.crossings));
    }
    // Whole systems are compared: with ignoreNoEvent the tag must leave no trace in the output.
    EXPECT_EQ(of(no_event(abs(x)), true), of(abs(x)));
}

// With x = 5 and a divisor of 0 the result has to be 5, not the NaN of a division by zero. The
// divisor may be a variable, a parameter, a literal or one element of a constant array.
TEST_F(DiscontinuityTest, ModuloZeroIsTheDividend)
{
    Expression const two = m.constant("two", 2), some = m.constant("some", column({2, 0}));
    for (Expression const& divisor : {y, p, Expression(0), some}) {
        System const out = of(mod(x, divisor));
        Constant const value = Point(out, 1).set(x, 5).set(y, 0).set(p, 0)(out.equations()[0].expression());
        // Reads the last element, which for the divisor {2, 0} is the one divided by zero and for
        // a scalar the only one.
        EXPECT_EQ(value.real(value.numElements() - 1), 5) << divisor;
    }
    // A divisor known not to be zero needs no such care, so the mode is the bare floor of the
    // quotient, also when the number is tagged or named.
    EXPECT_THAT(modes(of(mod(x, Tag(3, m.origin("A"))))), Contains("floor(x/3)"));
    EXPECT_THAT(modes(of(mod(x, two))), Contains("floor(x/two)"));
}

TEST_F(DiscontinuityTest, GuardsACrossingByTheBranchesAroundIt)
{
    System const nested = of(Conditional(gt(x, 0), Conditional(gt(y, 0), 1, 2), 3));
    EXPECT_THAT(modes(nested), ElementsAre("x > 0", "y > 0"));
    // y matters only while x > 0. Elsewhere the guarded expression is a constant 0, which is never
    // above 0, so the solver is not stopped for it.
    EXPECT_THAT(crossings(nested), ElementsAre("x - 0 > 0", "m0 ? y - 0 : 0 > 0"));

    Expression const w = m.intermediate("w", sign(x));
    // A guard joins the conditions on the way to the jump: w is reached where p > 1 holds and p >
    // 2 does not. No guard remains if the jump is also needed in the other branch or outside the
    // conditional. A condition under NoEvent has no mode and gives no guard. Two uses under
    // different conditions get a crossing each.
    std::pair<Expression, Strings> const cases[] = {
        {Conditional(gt(p, 1), Conditional(gt(p, 2), 0, w), 0), {"!(p > 2) && p > 1 ? x : 0 sign"}},
        {Conditional(gt(p, 1), w, 2 * sign(x)), {"x sign"}},
        {Conditional(gt(p, 1), w, 0) + w, {"x sign"}},
        {Conditional(no_event(gt(y, 1)), w, 0), {"x sign"}},
        {Conditional(gt(p, 1), w, 0) + Conditional(gt(p, 2), w, 0),
         {"p > 1 ? x : 0 sign", "p > 2 ? x : 0 sign"}},
    };
    for (auto const& [e, expected] : cases)
        EXPECT_EQ(crossings(of(e)), expected) << e;
}

TEST_F(DiscontinuityTest, CollectsTheOriginsOfEveryPlace)
{
    Origin const a = m.origin("A"), b = m.origin("B"), c = m.origin("C"), d = m.origin("D");
    Expression const shared = 2 * sign(x);
    Expression const w = m.intermediate("w", sign(z));
    m.equations(Tag(shared + shared, c), Tag(shared + w, OriginStack{b, d}), Tag(shared, a), shared,
                Conditional(Tag(gt(Tag(y, a), 0), d), 1, 2));

    System const out = transformed(m);

    EXPECT_THAT(crossings(out), ElementsAre("z sign", "x sign", "y - 0 > 0"));
    // The crossings are sorted by their origins first, so z without any leads, then {a, b, c},
    // then {d}. Of the stack {b, d} just b is collected. z has none although w is used under a
    // tag, because the jump stands in the definition of w, which is untagged.
    EXPECT_THAT(out.zcs(), ElementsAre(Zc(z, ZcType::Sign), Zc(x, ZcType::Sign, {a, b, c}),
                                       Zc(y - 0, ZcType::Strict, {d})));
    EXPECT_EQ(out.values().at(path("m0")), Value(Mode(sign(x), {a, b, c})));
    // The tag d around the condition gives the origin, while the tag a on y inside it is dropped.
    EXPECT_EQ(out.values().at(path("m2")), Value(Mode(gt(y, 0), {d})));
    EXPECT_EQ(out.equations()[4].expression(), Conditional(Tag(ref("m2"), d), 1, 2));
}

TEST_F(DiscontinuityTest, OrdersTheCrossingsOfOnePlaceByTypeAndThenByExpression)
{
    // All four jumps lack an origin, so the type decides first: >=, then >, then the sign. Between
    // the two from abs the expression decides, and y comes before z although the sum names z
    // first.
    EXPECT_THAT(crossings(of(sign(x) + Conditional(gt(x, 0), 1, 2) + abs(z) + abs(y))),
                ElementsAre("y - 0 >= 0", "z - 0 >= 0", "x - 0 > 0", "x sign"));
}

TEST_F(DiscontinuityTest, OrdersDeeplyNestedCrossingsByTheirWholeExpressions)
{
    // Each crossing holds the ones below it, and neighbours differ only near the bottom.
    Expression e = x;
    // Every level wraps the expression built so far and adds at least one jump of its own, so 150
    // levels give at least 150 crossings. The maxima and minima of three operands add two.
    for (int level = 1; level <= 150; ++level) {
        switch (level % 4) {
        case 0: e = abs(e - level); break;
        case 1: e = max(e, y / level); break;
        case 2: e = Op(op::Id::Min, {e, z * level, y}); break;
        default: e = Op(op::Id::Max, {e, z, x / level}); break;
        }
    }
    Vector<Zc> const zcs = of(e + abs(x) + max(y, z) + Op(op::Id::Max, {y, z, x})).zcs();

    EXPECT_GT(zcs.size(), 150U);
    // The sort key is compared in this order: origins, type, expression. The expressions are
    // compared just where the first two agree, which is the case throughout here.
    EXPECT_TRUE(std::ranges::is_sorted(zcs, {}, [](Zc const& zc) {
        return std::tuple<OriginSet const&, ZcType::Type, Expression const&>(zc.origins(), zc.type(),
                                                                             zc.expression());
    }));
}

TEST_F(DiscontinuityTest, OrdersSmallCrossingsThatAgreeFarIntoTheirExpressions)
{
    // Long names that share their starts, and constants that are equal or nearly so.
    Expression sum = 0;
    std::size_t conditions = 0;
    for (char const* name :
         {"Room1000.sensed", "Room1000.T", "Room1001.sensed", "Room100.sensed", "Room10000.T"}) {
        Expression const v = m.variable(name);
        for (double const level : {0.0, -0.0, 1.5, -2.0, 1e-300}) {
            // Five names with five levels and two conditions make 50 conditions in all.
            sum = sum + Conditional(gt(v, level), 1, 2) + Conditional(le(level, v + y), 3, 4);
            conditions += 2;
        }
    }
    Vector<Zc> const zcs = of(sum).zcs();

    // For each of the five names two conditions at -0.0 repeat those at 0.0, which takes 10 from
    // the 50 and leaves 40 crossings.
    EXPECT_EQ(zcs.size(), conditions - 10); // 0.0 and -0.0 share theirs
    EXPECT_TRUE(std::ranges::is_sorted(zcs, {}, [](Zc const& zc) {
        return std::tuple<OriginSet const&, ZcType::Type, Expression const&>(zc.origins(), zc.type(),
                                                                             zc.expression());
    }));
}

TEST_F(DiscontinuityTest, RewritesOnlyWhatTheSolverIntegratesOrWatches)
{
    Origin const origin = m.block("A");
    Expression const smooth = m.intermediate("smooth", 2 * x);
    Expression const w = m.intermediate("w", sign(smooth));
    // Of the three asserts the first alone gets a mode. A warning and an assert flagged as initial
    // are left as they are.
    m.check(model_assert(gt(x, 5)));
    m.check(model_assert(gt(x, 6), "Warn", AssertType::Warning));
    m.check(add_flag(model_assert(gt(x, 7)), MFFlagStrings::initialFlag()));
    m.constraint(sign(z));
    m.equation(w + w + smooth);
    m.initialEquation(sign(x + 8));
    m.observable("watched", sign(y), ObservableFlags::ZeroCrossings);
    m.observable("plain", sign(x + 9));
    m.add("cache", Cache(sign(x), origin));
    m.zc(x + 10);

    System const out = transformed(m);

    // Modes come from the cache, the watched observable, the equation through w, the constraint
    // and the first assert. The initial equation and the plain observable keep their sign
    // unrewritten.
    EXPECT_THAT(modes(out), ElementsAre("sign(x)", "sign(y)", "sign(smooth)", "sign(z)", "x > 5"));
    // One crossing for each mode; the x + 10 given with the input is not carried over.
    EXPECT_THAT(out.zcs(), SizeIs(5));
    // w holds a jump, so its rewritten form gets the new name zc_int0, and both uses refer to it.
    // smooth has none and keeps its name.
    EXPECT_THAT(text(out.equations()), ElementsAre("zc_int0 + zc_int0 + smooth"));
    EXPECT_THAT(names_of<Intermediate>(out), ElementsAre("smooth", "zc_int0"));
    EXPECT_EQ(out.values().at(path("cache")), Value(Cache(ref("m0"))));
    EXPECT_EQ(top_origin(out.observables().at(path("plain")).expression()), origin);
    // With the third argument set, the modes of the watched observable and of the assert are gone,
    // while those of the cache, the equation and the constraint remain.
    EXPECT_THAT(modes(Discontinuity{noProvider, false, true}(m.system())),
                ElementsAre("sign(x)", "sign(smooth)", "sign(z)"));
}

TEST_F(DiscontinuityTest, RefusesWhatEarlierTransformsRemove)
{
    EXPECT_DEATH(of(1 + der(x)), "Non-lowered Der expression detected");
    EXPECT_DEATH(of(Conditional(Edge(gt(x, 0)), 1, 2)), "unexpected non-boolean or unlowered expression");
    EXPECT_EQ(failure_of([&] { of(m.intermediate("w", 1 + ref("w"))); }).id, "CyclicDefinition");
    Failure const ring =
        failure_of([&] { of(m.intermediate("ring1", 2 * m.intermediate("ring2", ref("ring1") + x))); });
    EXPECT_EQ(ring.id, "CyclicDefinition");
    // ring1 uses ring2 and ring2 uses ring1; the failure names the one the residual enters by.
    EXPECT_EQ(ring.arguments, Strings{"ring1"});
    SystemBundleTransformContext context;
    EXPECT_EQ(failure_of([&] { Discontinuity{noProvider}(m.bundle(), context); }).id, "MissingPrerequisite");
    // Added last because it stays in m: from here on every call of the fixture's helper would
    // abort on it.
    m.discrete("d");
    EXPECT_DEATH(of(x), "found Discrete value in Discontinuity");
}

/// The side of each element of each crossing.
std::vector<int> sides(System const& system, Point const& at)
{
    std::vector<int> result;
    for (Zc const& zc : system.zcs()) {
        Constant const value = at(zc.expression());
        for (std::size_t i = 0; i < value.numElements(); ++i) {
            // Gives -1, 0 or 1. A value of exactly 0 is its own side for a Sign crossing, not yet
            // crossed for a strict one, and crossed for the remaining type.
            int const sign = (value.real(i) > 0) - (value.real(i) < 0);
            result.push_back(zc.type() == ZcType::Sign     ? sign
                             : zc.type() == ZcType::Strict ? sign > 0
                                                           : sign >= 0);
        }
    }
    return result;
}

TEST(Discontinuity, FrozenModesHoldUntilACrossingSwitches)
{
    std::size_t departures = 0;
    for_random_real_expressions(600, {.assertions = false}, [&](RandomCase const& c) {
        // Discrete values are refused by the transform, so they become parameters of the same
        // type, and modes already present do too.
        ValueMap const values =
            transformValues(c.system.values(), [&](ValuePath const& name, Value const& value) {
                return value.is<Discrete, Mode>() ? Parameter(c.point.typeOf(name)) : value;
            });
        System const in = c.system.withValues(values).withEquations({Equation(c.expression)});
        System const out = Discontinuity{wave_provider(), c.seed % 2 == 0}(in);
        Expression const& rewritten = out.equations()[0].expression();
        Point const before(in, c.seed), start(out, c.seed);
        ASSERT_TRUE(wellFormed(out));
        // At the starting point the modes are current, so the rewritten expression must agree with
        // the original. A failed ASSERT leaves the lambda and so ends just this random case.
        ASSERT_TRUE(nearlyEqual(start(rewritten), before(c.expression)));

        for (double const later : {0.01, 0.1, 0.3, 0.5, 1.0, -0.5, -1.0}) {
            // Moves to another time but puts the modes back to their starting values, as the
            // solver sees them between two events.
            Point frozen = start.after(later);
            for (auto const& [name, value] : out.values())
                if (value.is<Mode>())
                    frozen.set(name, start(name));
            // A frozen expression may differ from the original, but then some crossing must have
            // changed its side, or the solver would step past the jump unnoticed.
            if (!nearlyEqual(frozen(rewritten), before.after(later)(c.expression))) {
                ++departures;
                EXPECT_NE(sides(out, frozen), sides(out, start));
            }
        }
    });
    // Without enough departures the check inside the loop would hardly ever run and the test would
    // prove little.
    EXPECT_GT(departures, 50);
}

TEST(Discontinuity, ARectifierSwitchesWhereItsSourceChangesSign)
{
    Circuit circuit;
    // The cosine is a state, so that the solver controls its error between steps too.
    Expression const source = circuit.variable("source", 1.0);
    // The derivative is -sin(t) and the start value 1, so the source is cos(t).
    circuit.equation(dot(source) + sin(Time()));
    circuit.voltageSource("V", 1, Circuit::ground, source);
    circuit.diode("D", 1, 2, 1, 1e9);
    circuit.resistor("R", 2, Circuit::ground, 3);

    Simulation run(Discontinuity{noProvider}(circuit.connect()));

    EXPECT_NEAR(run.advanceTo(3).observe("R.i"), 0, 1e-6);
    // While the diode conducts, its 1 and the resistor's 3 are in series, so the current is cos(6)
    // / 4, about 0.24. At t = 3 the cosine is negative and the diode blocks.
    EXPECT_NEAR(run.advanceTo(6).observe("R.i"), std::cos(6.0) / 4, 1e-6);
    // The cosine changes sign twice before t = 6, at about 1.571 and 4.712.
    EXPECT_THAT(run.switchings(),
                ElementsAre(testing::DoubleNear(M_PI / 2, 1e-6), testing::DoubleNear(3 * M_PI / 2, 1e-6)));
}

TEST_F(DiscontinuityTest, CopesWithDepthAndSharing)
{
    constexpr int length = 100'000;
    Expression chain = x, sum = x, shared = sign(x);
    for (int k = 0; k < length; ++k) {
        chain = m.intermediate("w" + std::to_string(k), Conditional(gt(y, k), chain, 0));
        sum = sum + sign(z - k);
    }
    Origin const a = m.origin("A"), b = m.origin("B");
    // Sixty doublings make a tree of 2^60 leaves over few distinct nodes, so a walk must visit a
    // shared node once and not once per path.
    for (int level = 0; level < 60; ++level)
        shared = level % 2 ? shared + shared : Tag(shared, a) + Tag(shared, b);
    m.equations(chain, sum, shared);

    // One crossing for each link of the chain, one for each term of the sum, and a single one for
    // the shared sign(x).
    EXPECT_EQ(transformed(m).zcs().size(), 2 * length + 1);
}

} // namespace
} // namespace mf::core
