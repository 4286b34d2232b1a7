/*
 * Checks how a scale is found for each equation and divided into its residual. The first two tests
 * pin down helpers: an evaluator that gives an expression its value at a nominal point and just
 * below and above it, and a rewriter that replaces modes and intermediates by numbered
 * definitions. The rest run the whole transform, on a flat system, on a bundle whose parent reads
 * a variable of its instance, and on very deep or cyclic definitions.
 */
#include "mfxform/scaling/ApplyJacobianScaling.hpp"

#include "mfxform/platform/system/SystemTypes.hpp"
#include "mfxform/scaling/RecursiveEvaluator.hpp"
#include "mfxform/scaling/detail/MakeProtect.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

// A scaled equation has the form residual / scale, so operand 1 is the divisor. A missing equation
// makes `at` throw std::out_of_range.
Constant scale_of(System const& system, std::size_t equation = 0)
{
    return system.equations().at(equation).expression().operand(1).constant();
}

TEST(RecursiveEvaluator, MovesVariablesAndFillsInWhatIsUnknown)
{
    Model m;
    Expression const large = m.variable("large", 500);
    Expression const small = m.variable("small", 20);
    Expression const input = m.input("u");
    struct Case {
        Expression e;
        std::array<double, 3> belowAtAbove;
    };
    // These rows fit a step of 1% of the nominal value, but of at least 1: 500 gives 495 and 505,
    // while 20 gives 19 and 21. Definitions follow the moved values, so w is 495 - 19 = 476 below.
    // The input, the Dot and the real parameter take p itself, the Int32 parameter counts as 1,
    // and the delayed value is its third argument.
    Case const cases[] = {
        {large, {495, 500, 505}},
        {small, {19, 20, 21}},
        {m.intermediate("w", large - small), {476, 480, 484}},
        {m.mode("m", gt(small, 20)), {0, 0, 1}},
        {m.discrete("d", 7), {7, 7, 7}},
        {m.add("late", Delayed(large, 1, 3, 1)), {3, 3, 3}},
        {m.derived("twice", 2 * m.constant("k", 4)), {8, 8, 8}},
        {input + dot(large), {-2, 0, 2}},
        {scalar_index_of(m.parameter("p", Type::array({2, 1})), 1), {-1, 0, 1}},
        {m.parameter("n", Type::scalar(ElementType::Int32)), {1, 1, 1}},
        {m.add("hit", SampleHit(1, 0)), {1, 1, 1}},
        {Time() + StartTime() + 1 / input, {0, INFINITY, 2}},
    };
    System const system = m.system();

    for (int const p : {-1, 0, 1}) {
        auto const at = recursive_evaluator(system, {}, system_types(system, noProvider), noProvider, p, {});
        for (auto const& [e, expected] : cases)
            EXPECT_EQ(at(e).real(), expected[p + 1]) << e << " at " << p;
    }
}

TEST(MakeProtect, RedirectsEachDefinedValueOnceInnerOnesFirst)
{
    Model m;
    Expression const x = m.variable("x");
    Expression const inner = m.mode("inner", gt(x, m.discrete("d")));
    Expression const outer = m.intermediate("outer", sqrt(x) * inner);
    auto factory = SecondaryVariableFactory::build(m.system(), "protect");

    // The sum meets `outer` first, yet `inner` becomes protect0, because the definition of
    // protect1 refers to it. The second use of `outer` reuses protect1.
    Protect const protect = makeProtect(m.system(), system_types(m.system(), noProvider), factory);

    EXPECT_EQ(text(protect(outer + inner + outer * x)), "protect1 + protect0 + protect1*x");
    EXPECT_THAT(text(factory.values()),
                ElementsAre("protect0 = Intermediate(x > d)", "protect1 = Intermediate(sqrt(x)*protect0)"));
}

TEST(ApplyJacobianScaling, DividesByTheLargestDerivativeThatCanBeTrusted)
{
    Model m;
    Expression const x = m.variable("x", 500);
    Expression const y = m.variable("y", 2);
    Expression const z = m.variable("z", 0);
    Expression const v = m.variable("v", matrix({{1, -2}, {0, 4}}));
    Expression const u = m.input("u");
    // The slope in x is `height` at the nominal point, where u is 0, and 1 on either side. A
    // height of 3e8 is still accepted; 3.1e8 is discarded, which leaves the slope 5 of y.
    auto const spike = [&](double height) { return Conditional(eq(u, 0), height, 1) * x + 5 * y; };
    // The scale is the largest absolute slope at the nominal point, Dots included: x * y - 1 has
    // the slopes 2 and 500. Where no slope or only a zero one exists, it is 1. Arrays are treated
    // element by element: v * v has the slopes 2, -4, 0 and 8, hence 2, 4, 1 and 8. In the sqrt
    // row the nominal slope is 9, but z = -1 yields NaN, so 3 wins.
    std::pair<Expression, Constant> const cases[] = {
        {x * y - 1, Constant(500.0)},
        {2 * x - dot(x), Constant(2.0)},
        {x / 4 - 0.5 * dot(y), Constant(0.5)},
        {m.intermediate("w", x * x) * y, Constant(250'000.0)},
        {spike(3e8), Constant(3e8)},
        {spike(3.1e8), Constant(5.0)},
        {log(z) + 3 * y, Constant(3.0)},             // infinite at the nominal point
        {9 * sqrt(z + 0.25) + 3 * y, Constant(3.0)}, // NaN below it
        {z * z, Constant(1.0)},
        {7 * u, Constant(1.0)},
        {u + row({1, 2}), row({1, 1})},
        {v * v, matrix({{2, 4}, {1, 8}})},
        {v * m.add("late", Delayed(v, 1, 6, 1)), matrix({{6, 6}, {6, 6}})},
    };
    for (auto const& [residual, scale] : cases)
        m.equation(residual, {MFFlagStrings::nodalFlag()});
    // Initial equations must stay unscaled; the last check, which puts only the old equations
    // back, would fail otherwise.
    m.initialEquation(100 * x);

    System const out = ApplyJacobianScaling{noProvider}(m.system());

    for (std::size_t i = 0; auto const& [residual, scale] : cases)
        EXPECT_EQ(out.equations().at(i++), Equation(residual / scale, {MFFlagStrings::nodalFlag()}));
    EXPECT_EQ(out.withEquations(m.system().equations()), m.system());
}

TEST(ApplyJacobianScaling, AParentSeesTheInterfaceVariablesOfItsInstances)
{
    Model part;
    part.equation(4 * part.variable("v", 30, {MFFlagStrings::interfaceFlag()}) - part.variable("hidden"));
    Model m;
    m.defineClass("Part", part);
    Instance const a = m.instance("a", "Part");
    // With a.v at its initial 30, the slope of the square is 2 * 30 = 60. Within the part, the
    // slope 4 of v outweighs the 1 of `hidden`.
    m.equation(a["v"] * a["v"] - m.variable("x"));
    SystemBundleTransformContext context;

    SystemBundle const out = ApplyJacobianScaling{noProvider}(m.bundle(), context);

    EXPECT_EQ(scale_of(out.topSystem()), Constant(60.0));
    EXPECT_EQ(scale_of(out.subsystems().nth(0).second), Constant(4.0));
    EXPECT_TRUE(context.dependencyContext().contains("ApplyJacobianScaling"));
    EXPECT_THROW(ApplyJacobianScaling{noProvider}(m.system()), std::out_of_range);

    // `hidden` has no interface flag, so the parent cannot use it although the class defines it.
    m.equation(a["hidden"] * ref("x"));
    EXPECT_THROW(ApplyJacobianScaling{noProvider}(m.bundle(), context), std::out_of_range);
}

TEST(ApplyJacobianScaling, FollowsALongChainOfDefinitionsAndNamesACycle)
{
    Model chain;
    Expression const x = chain.variable("x", 2);
    Expression w = x;
    // x stays positive at 1, 2 and 3, so each abs hands on the slope 1 and the 3 survives all
    // levels. A walk that nested one call per definition would go 20,000 deep.
    for (int k = 0; k < 20'000; ++k)
        w = chain.intermediate("w" + std::to_string(k), abs(w));
    chain.equation(3 * w);
    EXPECT_EQ(scale_of(ApplyJacobianScaling{noProvider}(chain.system())), Constant(3.0));

    Model cycle;
    cycle.equation(cycle.variable("x") * cycle.mode("loop", ref("loop") + 1));
    Failure const failure = failure_of([&] { ApplyJacobianScaling{noProvider}(cycle.system()); });
    EXPECT_EQ(failure.id, "CyclicDefinition");
    EXPECT_THAT(failure.arguments, ElementsAre("loop"));
}

} // namespace
} // namespace mf::core
