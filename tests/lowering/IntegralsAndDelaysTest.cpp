/*
 * Checks how integrals and delays are lowered. IntegTransform turns each integral into a made
 * state with an equation for its rate, and a window into the state minus its own delayed value;
 * LowerDelays then moves each delay into a Delayed value, so it has to run second. The cases look
 * at computed values, at numbering and records, and at the asserts that each step lifts out of
 * expressions or adds for window lengths and delay times. The last two cover exemption from domain
 * checks and bundles of several systems.
 */
#include "mfxform/asserts/IntroduceAsserts.hpp"
#include "mfxform/lowering/IntegTransform.hpp"
#include "mfxform/lowering/LowerDelays.hpp"
#include "mfxform/lowering/LowerDers.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "support/Residuals.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(IntegTransform, GivesTheIntegralSinceTheStartOrOverAFullWindow)
{
    constexpr double window = 0.5;
    Model m;
    Expression const integrand = 3 * Time() * Time() + 1;
    m.equations(Integ(integrand), Integ(integrand, window));
    // The integrand 3*t*t + 1 has the primitive t*t*t + t, so the expected integrals are exact
    // differences.
    auto const primitive = [](double t) { return t * t * t + t; };

    System const out = LowerDelays{noProvider}(IntegTransform{noProvider}(m.system()));

    ASSERT_TRUE(wellFormed(out));
    ASSERT_THAT(out.equations(), SizeIs(4));
    Point at(out, 1);
    double const start = at.real(StartTime());
    // One time lies inside the first window, the other well after it.
    for (double const t : {start + window / 2, start + 3 * window}) {
        // The state and its derivatives in rising order. It is a cubic in time, so they end in
        // zeros, and the list is enough to tell its value at an earlier time exactly.
        std::array const stateAndRates{
            primitive(t) - primitive(start), 3 * t * t + 1, 6 * t, 6.0, 0.0, 0.0, 0.0};
        at.set(Time(), t);
        for (std::size_t k = 0; k < stateAndRates.size(); ++k)
            for (char const* state : {"integ_induced_0", "integ_induced_1"})
                at.set(dot(ref(state), k), stateAndRates[k]);

        // The windowed integral stays 0 until a full window has passed, because the delay's
        // history is the state itself and x - x is 0. At start + 1.5 it covers the last 0.5. The
        // two zeros are the residuals of the state equations.
        std::array const expected{primitive(t) - primitive(start),
                                  t > start + window ? primitive(t) - primitive(t - window) : 0, 0.0, 0.0};
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(at.real(out.equations()[i].expression()), expected[i], 1e-12) << t << ", " << i;
    }
}

// Intermediates are visited before equations, so the integral of v gets number 0. The node
// `shared` occurs twice and still yields states 1 and 2. In the nested integral the inner state 3
// is made before the outer 4, whose rate refers to it.
TEST(IntegTransform, MakesAStateForEachOccurrenceFromTheInsideOut)
{
    Model m;
    Expression const u = m.input("u"), v = m.input("v", Type::array({2, 1})), shared = Integ(u);
    Origin const tank = m.origin("Plant/Tank");
    m.equations(shared * shared, Integ(Expression(Integ(u))));
    m.intermediate("w", Tag(Integ(v), tank));

    System const out = IntegTransform{noProvider}(m.system());

    EXPECT_THAT(text(out.equations()),
                ElementsAre("(integ_induced_1 - 0)*(integ_induced_2 - 0)", "integ_induced_4 - 0",
                            "dot(integ_induced_0) - v", "dot(integ_induced_1) - u",
                            "dot(integ_induced_2) - u", "dot(integ_induced_3) - u",
                            "dot(integ_induced_4) - (integ_induced_3 - 0)"));
    // The origin path Plant/Tank becomes the dotted container Plant.Tank.
    TransformInfo const info(TransformType::IntegTransform, ContainerPath("Plant.Tank"), tank.object());
    EXPECT_EQ(out.values().nth(0).second, Continuous(Priority::High, zeros(2), 1e-6, {}, {}, {}, info));
}

TEST(IntegTransform, TurnsAWindowIntoADelayOrKeepsIt)
{
    Model m;
    Origin const filter = m.origin("Filter"), setting = m.origin("Setting");
    Expression const u = m.input("u"), length = Tag(m.parameter("L"), setting);
    // No integral occurs here, so this assertion has to stay inside its equation and u > 9 must
    // not appear among the lifted asserts.
    Expression const untouched = Assertion(u, {model_assert(gt(u, 9))});
    m.equations(Tag(Integ(Assertion(u, {model_assert(gt(u, 1))}), length), filter), untouched);

    System const delayed = IntegTransform{noProvider}(m.system());
    Expression const x = ref("integ_induced_0");
    // The length serves both as the delay and as its upper bound, and x is its own history. The
    // tag `filter` is put on the delay as well as on the difference.
    EXPECT_THAT(delayed.equations(),
                ElementsAre(Equation(Tag(x - Tag(Delay(x, length, x, length), filter), filter)),
                            Equation(untouched), Equation(dot(x) - u)));
    ASSERT_THAT(text(delayed.asserts()), ElementsAre("L >= 0", "u > 1"));
    EXPECT_EQ(delayed.asserts()[0].id().name, "IntegrationLimitInTheFuture");
    EXPECT_EQ(top_origin(delayed.asserts()[0].pred()), setting);

    System const kept = IntegTransform{noProvider, IntegTransform::TransformMode::KeepWindow}(m.system());
    Expression const a = ref("integ_induced_0"), b = ref("integ_induced_1");
    Flags const flags{MFFlagStrings::integFlag()};
    // With the window kept, a stands for the integrand and b for its integral. Both variables
    // carry the flag, but only the equation that defines a does.
    EXPECT_THAT(kept.equations(), ElementsAre(Equation(Tag(b, filter)), Equation(untouched),
                                              Equation(a - u, flags), Equation(b - Integ(a, length))));
    EXPECT_THAT(text(kept.asserts()), ElementsAre("u > 1", "L >= 0"));
    TransformInfo const info(TransformType::IntegTransform, ContainerPath("Filter"), filter.object());
    for (Expression const& made : {a, b})
        EXPECT_EQ(kept.values().at(made.path()), Continuous(Priority::None, 0, 1e-6, flags, {}, {}, info));
}

TEST(LowerDelays, YieldsTheHistoryAndThenThePast)
{
    Model m;
    Expression const x = m.variable("x", column({0, 0}));
    m.equation(Delay(sin(x), 0.5, 7, 2));

    System const out = LowerDelays{noProvider}(m.system());

    ASSERT_TRUE(wellFormed(out));
    // The delay and its bound are spread to the shape of sin(x), while the history stays the
    // scalar 7.
    EXPECT_EQ(out.values().at(path("delayed0")),
              Delayed(sin(x), repeated(0.5, {2, 1}), 7, repeated(2, {2, 1})));
    Expression const& lowered = out.equations()[0].expression();
    // At 0.5 the time less the delay is 0, and the history still holds when that equals the start.
    // At 3 the result is sin(x) as it was 0.5 earlier.
    EXPECT_TRUE(nearlyEqual(Point(out, 1).set(Time(), 0.5)(lowered), column({7, 7})));
    EXPECT_TRUE(nearlyEqual(Point(out, 1).set(Time(), 3)(lowered), Point(m.system(), 1).after(-0.5)(sin(x))));
}

// `shared` is one node but gives delayed0 and delayed1, each with its own assert. The initial
// equation keeps its delay.
TEST(LowerDelays, MakesAValueAndAssertsForEachOccurrence)
{
    Model m;
    Origin const line = m.origin("Line"), limit = m.origin("Limit");
    Expression const x = m.variable("x"), tau = m.parameter("tau"), shared = Delay(x, tau, 0);
    m.equations(Tag(shared, line), Conditional(gt(shared, 1), Delay(x, x, 0, Tag(tau, limit)), 0));
    m.initialEquation(shared);

    System const out = LowerDelays{noProvider, /*omitHistoryCondition*/ true}(m.system());

    EXPECT_THAT(text(out.equations()), ElementsAre("delayed0", "delayed1 > 1 ? delayed2 : 0"));
    EXPECT_EQ(out.values().at(path("delayed1")), Delayed(x, tau, 0, tau));
    EXPECT_EQ(out.initial_equations(), m.system().initial_equations());
    // The bound defaults to tau in the first two, so only 0 < tau is checked. The third delay sits
    // in a branch, so its asserts are guarded by the negated condition and cannot fail while the
    // branch is not taken.
    ASSERT_THAT(text(out.asserts()),
                ElementsAre("0 < tau", "0 < tau", "!(delayed1 > 1) || 0 < x", "!(delayed1 > 1) || x <= tau"));
    EXPECT_EQ(out.asserts()[2].id().name, "DelayTauLeZero");
    EXPECT_EQ(out.asserts()[3].id().name, "DelayTauGtTaumax");
    EXPECT_EQ(top_origin(out.asserts()[3].pred()), limit);

    EXPECT_EQ(LowerDelays{noProvider}(m.system()).equations()[0].expression(),
              Tag(Conditional(Tag(le(Time() - tau, StartTime()), line), 0, ref("delayed0")), line));
}

// Lowering moves integrands and delayed expressions out from under the tag into new equations and
// values, and the exemption has to move with them. `shared` also occurs in an untagged equation,
// so its division is the one place where a domain check is still due.
TEST(Lowering, WhatIsExemptFromDomainChecksStaysSo)
{
    Model m;
    Expression const x = m.variable("x"), p = m.parameter("p"), root = m.intermediate("root", sqrt(x));
    Expression const shared = Integ(1 / x), late = m.intermediate("late", Delay(asin(x), 1, 0));
    m.equation(
        Tag(Integ(root, sqrt(p)) + Delay(log(x), 1 / p, acos(p)) + late + shared, NoImplicitAsserts()));
    m.equation(shared);

    System const lowered = LowerDelays{noProvider}(IntegTransform{noProvider}(m.system()));

    Strings expected = text(lowered.asserts());
    expected.push_back("no_event(x != 0)");
    EXPECT_EQ(text(IntroduceAsserts{noProvider}(lowered).asserts()), expected);
}

TEST(Lowering, NumbersEachSystemOfACheckedBundleApart)
{
    Model part, m;
    for (Model* model : {&part, &m})
        model->equation(Integ(model->variable("x"), 1));
    m.defineClass("Part", part);
    m.instance("one", "Part");

    // A context without the basic check makes all three steps refuse the bundle.
    SystemBundleTransformContext unchecked;
    EXPECT_EQ(failure_of([&] { IntegTransform{noProvider}(m.bundle(), unchecked); }).id,
              "MissingPrerequisite");
    EXPECT_EQ(failure_of([&] { LowerDelays{noProvider}(m.bundle(), unchecked); }).id, "MissingPrerequisite");
    EXPECT_EQ(failure_of([&] { LowerDers{noProvider}(m.bundle(), unchecked); }).id, "MissingPrerequisite");

    auto context = context_after({"CheckBasic"});
    SystemBundle const out =
        LowerDelays{noProvider}(IntegTransform{noProvider}(m.bundle(), context), context);
    // The numbering starts at 0 in each system, so the class and the top system may use the same
    // made names.
    for (System const& system : {out.topSystem(), out.subsystems().nth(0).second})
        EXPECT_THAT(names(system.values()), ElementsAre("integ_induced_0", "delayed0", "x"));
    for (char const* name : {"IntegTransform", "LowerDelays"})
        EXPECT_TRUE(context.dependencyContext().contains(name)) << name;
}

} // namespace
} // namespace mf::core
