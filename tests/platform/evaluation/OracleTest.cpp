/*
 * Tests the tools that other tests rely on: the point that gives numbers to expressions, the
 * random generators, and the comparison of systems by their residuals. Point is held to
 * hand-worked derivatives and delays, and the generators must reach the operators and node kinds
 * asked for. The comparison must then accept rewrites that keep the meaning and reject changed
 * ones, since a comparison that accepted everything would prove nothing.
 */
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"
#include "mfxform/values/RemoveUnusedValues.hpp"
#include "mfxform/values/SortValues.hpp"
#include "support/RandomSystems.hpp"
#include "support/Residuals.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(Point, FollowsOneTrajectory)
{
    Model m;
    auto [x, y] = m.variables("x", "y");
    Expression const p = m.parameter("p");
    Expression const product = m.intermediate("product", p * x * y);
    // The definition refers to itself, but only half a second back and scaled by zero, so late
    // equals x at that earlier time.
    Expression const late = m.add("late", Delayed(x + 0 * ref("late"), 0.5, 0, 1));
    Point at(m.system(), 1);
    at.set(x, 2).set(dot(x), -1).set(y, 3).set(dot(y), 5).set(p, 10).set(Time(), 4);

    // By the product rule, p * (x'y + xy') = 10 * (-1 * 3 + 2 * 5) = 70.
    EXPECT_NEAR(at.real(dot(product)), 70, 1e-8);
    // The second derivative of x * t is x'' * t + 2x', which is 4x'' - 2 at this point.
    EXPECT_NEAR(at.real(der(x * Time(), 2)), 4 * at.real(dot(x, 2)) - 2, 1e-7);
    EXPECT_EQ(at(late), at.after(-0.5)(x));
    EXPECT_EQ(at(late), at(Delay(x, 0.5, 0)));
    // Moving y from 3 to 4 gives 10 * 2 * 4 = 80. Below, a number set for product takes precedence
    // over its definition: 7 + 2 = 9.
    EXPECT_EQ(at.moved(y, 0, 1).real(product), 80);
    EXPECT_EQ(at.set(product, 7).real(product + x), 9);
    // Values that were not set depend on both the name and the seed.
    EXPECT_NE(Point(m.system(), 1)(x), Point(m.system(), 1)(y));
    EXPECT_NE(Point(m.system(), 1)(x), Point(m.system(), 2)(x));
}

TEST(RandomExpressions, CoverEveryOperatorAndEveryNodeThatHasAValue)
{
    std::set<op::Id> operators;
    std::set<Kind> kinds;
    for_random_expressions(1000, {}, [&](RandomCase const& c) {
        for_each_node(c.expression, anyKind, [&](Expression const& e) {
            kinds.insert(e.id());
            if (e.is(Kind::Op))
                operators.insert(e.get<Op>().op());
        });
    });
    EXPECT_EQ(operators.size(), op::count);
    // Walks the kinds by number and relies on Tag being the last one that must occur.
    for (unsigned kind = 0; kind <= static_cast<unsigned>(Kind::Tag); ++kind)
        EXPECT_TRUE(kinds.contains(static_cast<Kind>(kind))) << name(static_cast<Kind>(kind));
}

TEST(Residuals, AcceptWhatKeepsTheMeaning)
{
    for_random_systems(50, [](System const& system) {
        System const bare = mapSystem(system, [](Expression const& e) { return strip_tags(e); });
        EXPECT_TRUE(sameResiduals(system, RemoveUnusedValues()(bare)));
        // The equations are put back in their old order, so what sorting has to cope with is the
        // shuffled rest.
        EXPECT_TRUE(sameResiduals(system, SortValues()(shuffled(system).withEquations(system.equations()))));
    });
    for_random_bundles(20, [](SystemBundle const& bundle) {
        SystemBundleTransformContext context;
        EXPECT_TRUE(sameResiduals(bundle, RemoveUnusedValues()(bundle, context)));
    });
}

TEST(Residuals, RejectAChangeInAnyPart)
{
    SystemBundle const bundle = random_bundle(1);
    ExpressionType const types = system_bundle_types(bundle, wave_provider())({});
    // Changes the value but keeps the expression well typed: logical expressions are negated,
    // others get 1 added.
    auto const spoil = [&](Expression const& e) {
        return types(e).base() == ElementType::Logical ? !e : e + 1;
    };
    // The parts are bit flags, so doubling spoils one part at a time and a failure names the part
    // that went unnoticed.
    for (unsigned part = 1; part < static_cast<unsigned>(Parts::All); part *= 2) {
        SystemBundle const spoilt(mapSystem(bundle.topSystem(), spoil, static_cast<Parts>(part)),
                                  bundle.subsystems());
        EXPECT_FALSE(sameResiduals(bundle, spoilt)) << part;
    }
    System const system = random_system(1);
    EXPECT_FALSE(sameResiduals(system, system.withEquations({})));
    EXPECT_FALSE(wellFormed(system.withValues({})));
    EXPECT_FALSE(wellFormed(SystemBundle(bundle.topSystem())));
}

TEST(Residuals, RelateRenamedVariablesAndTakeOneByOneForAScalar)
{
    Model before;
    before.equation(before.variable("x", zeros(1)) - 1);
    Model after;
    after.equation(2 * after.variable("half") - 1);

    // The names differ, so nothing links x to half until relate sets half to x / 2. Then 2 * (x /
    // 2) - 1 equals x - 1.
    EXPECT_FALSE(sameResiduals(before.system(), after.system()));
    EXPECT_TRUE(sameResiduals(before.system(), after.system(),
                              {.relate = [](Point& a, Point& b) { b.set(ref("half"), a(ref("x") / 2)); }}));
}

} // namespace
} // namespace mf::core
