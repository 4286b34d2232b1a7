/*
 * Checks that LowerTimeDerivative rewrites der(...) into dots of variables without changing value
 * or type. The lowering is built from a system's types and variabilities, then called on
 * expressions; results are compared numerically for random input and node by node for chosen
 * cases. Further tests cover stated partials, operands it must refuse, and very deep or heavily
 * shared expressions.
 */
#include "mfxform/platform/expr/LowerTimeDerivative.hpp"

#include "mfxform/platform/system/SystemTypes.hpp"
#include "support/RandomExpressions.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

LowerTimeDerivative lowering(System const& system)
{
    return {system_types(system, wave_provider()), system_variabilities(system)};
}

TEST(LowerTimeDerivative, AgreesWithFiniteDifferences)
{
    for_random_real_expressions(1500, {}, [](RandomCase const& c) {
        LowerTimeDerivative const lower = lowering(c.system);
        Expression const first = lower(der(c.expression));
        EXPECT_FALSE(first.contains(Kind::Der));
        EXPECT_EQ(lower.typeChecker()(first), c.type);
        EXPECT_TRUE(nearlyEqual(c.point(first), c.point(der(c.expression)), 1e-5));
        // Lowering a second derivative at once must match the numeric derivative of the lowered
        // first one. The looser 1e-4 allows for that extra numeric step.
        EXPECT_TRUE(nearlyEqual(c.point(lower(der(c.expression, 2))), c.point(der(first)), 1e-4));
    });
}

TEST(LowerTimeDerivative, WritesDerivativesInDots)
{
    Model m;
    auto [x, y] = m.variables("x", "y");
    Expression const p = m.parameter("p", Type::array({2, 1}));
    Expression const d = m.discrete("d");
    Expression const w = m.intermediate("w", x * y);
    Expression const slow = m.intermediate("slow", d * p);
    Expression const inner = Instance{SubsystemId("r1")}["v"];
    Origin const origin = m.origin("here");
    LowerTimeDerivative const lower = lowering(m.system());

    // Intermediates and subsystem values keep a dot of their own, so w is not expanded into x * y.
    // Discrete values and parameters count as constant in time, but the shape survives: slow gives
    // zeros(2), and x + p repeats dot(x) to {2, 1}.
    std::pair<Expression, Expression> const cases[] = {
        {der(dot(x), 2), dot(x, 3)},
        {der(der(x) - d * y), dot(x, 2) - d * dot(y)},
        {y + der(Time()), y + 1},
        {der(w + inner), dot(w) + dot(inner)},
        {der(slow), zeros(2)},
        {der(gt(x, 0)), 0},
        {der(x + p), repeated(dot(x), {2, 1})},
        {der(Tag(Conditional(gt(x, y), x, d), origin)), Tag(Conditional(gt(x, y), dot(x), 0), origin)},
    };
    for (auto const& [e, expected] : cases)
        EXPECT_EQ(lower(e), expected) << e;

    Expression const plain = sin(x) + Integ(y);
    // Without a der to lower, the very same node comes back, even though Integ would be refused
    // inside one.
    EXPECT_TRUE(lower(plain).isSameNode(plain));
}

TEST(LowerTimeDerivative, PrefersStatedPartialsAndRefusesWhatHasNone)
{
    Model m;
    Expression const x = m.variable("x");
    // Accepts any external function but supplies no partials, so a derivative can come only from
    // what a Function states.
    Provider const tables = [](FunctionName const&, Types const&) {
        return lang::core::ExternalFunctionInstance(Type(), {});
    };
    LowerTimeDerivative const lower(system_types(m.system(), tables), system_variabilities(m.system()));
    auto const table = [](char const* name, Expression const& at) {
        return ExternalCall(FunctionName(name), {at});
    };

    Function const lookUp({path("a")}, table("value", ref("a")), {table("slope", ref("a"))});
    EXPECT_EQ(lower(der(FunctionCall(lookUp, {x}))), table("slope", x) * dot(x));
    // Two parameters but one stated partial: the missing one, for b, is taken from the body as
    // cos(b). The constant argument 2 contributes nothing.
    Function const halfStated({path("a"), path("b")}, ref("a") + sin(ref("b")), {1});
    EXPECT_EQ(lower(der(FunctionCall(halfStated, {2, x}))), cos(x) * dot(x));
    for (Expression const& e : Expressions{table("value", x), Integ(x), Delay(x, 1, 0), Last(x)})
        EXPECT_THROW(lower(der(x + e)), LowerTimeDerivative::InvalidOperand) << e;
}

TEST(LowerTimeDerivative, SurvivesDepthAndSharing)
{
    Model m;
    Expression const x = m.variable("x");
    Expression e = x, expected = dot(x);
    // The first 60 steps double a shared node, the rest negate it 999,940 times, so both the
    // lowering and the final comparison must handle sharing and depth.
    for (int i = 0; i < 1'000'000; ++i) {
        e = i < 60 ? e + e : -e;
        expected = i < 60 ? expected + expected : -expected;
    }
    EXPECT_TRUE(lowering(m.system())(der(e)) == expected);
}

} // namespace
} // namespace mf::core
