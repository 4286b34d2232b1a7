/*
 * Checks how assertions leave expressions and become plain predicates that can be evaluated.
 * LowerAssertion strips assertion nodes and appends their checks to a vector, ImplicitAsserts
 * derives domain checks from operations such as division or sqrt, and scalarizing turns array
 * predicates into scalar ones. Checks from a branch are guarded by its condition, so they can fail
 * only where the branch is used. The tests compare texts, origins and truth at chosen points, and
 * finally run all steps on random expressions.
 */
#include "mfxform/frame/ScalarizedAsserts.hpp"
#include "mfxform/platform/expr/AssertMessages.hpp"
#include "mfxform/platform/expr/ImplicitAsserts.hpp"
#include "mfxform/platform/expr/LowerAssertion.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"
#include "support/RandomExpressions.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

class Asserts : public testing::Test {
protected:
    static Expression asserting(Expression const& e, Expression const& predicate)
    {
        return Assertion(e, {model_assert(predicate)});
    }

    Vector<Assert> implicit(Expression const& e) const
    {
        return ImplicitAsserts(types, pow_assert_behavior())(e);
    }

    // Scalarizes first, because a predicate may be an array while get<bool> needs a single value.
    // An empty list holds.
    bool allHold(Vector<Assert> const& asserts, Point const& at) const
    {
        return std::ranges::all_of(scalarize_assert(asserts, types),
                                   [&](Assert const& check) { return at(check.pred()).get<bool>(); });
    }

    Model m;
    Expression const x = m.variable("x");
    Expression const y = m.variable("y");
    Expression const v = m.variable("v", zeros(2));
    Expression const b = m.discrete("b", logical_constant(false));
    Expression const c = m.discrete("c", logical_constant(false));
    Expression const ratio = m.intermediate("ratio", x / y);
    Origin const r1 = m.origin("R1");
    Origin const r2 = m.origin("R2");
    // Declared last, since it is built from the model after the members above have added their
    // values.
    ExpressionType const types = system_types(m.system(), noProvider);
};

TEST_F(Asserts, LoweringCollectsInnerOnesFirstAndGuardsBranches)
{
    Expression const shared = asserting(x, gt(x, 0));
    // A check from the first branch becomes "!b || check", one from the second "b || check", and
    // nested conditions are joined with &&. Checks inside a condition itself are not guarded, as
    // it is evaluated in either case. So in the last case x > 0 stands alone and the same check in
    // the branch adds nothing.
    struct {
        Expression in;
        std::string out;
        Strings asserts;
    } const cases[] = {
        {asserting(shared + asserting(y, b), c), "x + y", {"x > 0", "b", "c"}},
        {asserting(y, gt(shared, 1)), "y", {"x > 0", "x > 1"}},
        {Conditional(b, shared, asserting(y, c)), text(Conditional(b, x, y)), {"!b || x > 0", "b || c"}},
        {Conditional(b, Conditional(c, 0, shared), 1),
         text(Conditional(b, Conditional(c, 0, x), 1)),
         {"!(b && !c) || x > 0"}},
        {Conditional(gt(shared, 1), shared, asserting(y, c)),
         text(Conditional(gt(x, 1), x, y)),
         {"x > 0", "x > 1 || c"}},
    };
    for (auto const& [in, out, expected] : cases) {
        Vector<Assert> asserts;
        EXPECT_EQ(text(LowerAssertion(asserts)(in)), out);
        EXPECT_EQ(text(asserts), expected) << in;
    }
}

TEST_F(Asserts, AGuardedArrayAssertKeepsItsOrigins)
{
    // The predicate is an array with a stack of origins, and the condition that will guard it
    // carries r1. The result must keep the predicate's stack and report r2, not the origin of the
    // guard.
    Expression const predicate = Tag(Tag(gt(v, 0), OriginStack{r2, r1}), r2);
    Vector<Assert> asserts;
    (void)LowerAssertion(asserts)(Conditional(Tag(b, r1), asserting(x, predicate), 0));
    m.check(model_assert(c));

    Vector<Assert> const all = add_scalarized_assert(m.system(), asserts, types).asserts();

    // The model's own check stays first, and the assert on two elements becomes one scalar
    // predicate rather than two.
    ASSERT_THAT(all, SizeIs(2));
    EXPECT_EQ(all[0], model_assert(c));
    EXPECT_EQ(types(all[1].pred()), Type::scalar(ElementType::Logical));
    EXPECT_EQ(reportable_origin(all[1].pred()), r2);
    EXPECT_EQ(origin_stack(all[1].pred()), (OriginStack{r2, r1}));
    // Scalarizing again changes nothing, so a repeated pass does no harm.
    EXPECT_EQ(scalarize_assert(all[1], types), all[1]);
}

TEST_F(Asserts, ImplicitOnesAreTheDomainChecksThatLiteralsLeaveOpen)
{
    // Literals settle what they can: pow(x, 0.5) needs just x >= 0 and pow(x, 2) / 2 nothing, but
    // x / 0 keeps its failing check. With open exponents, x = -8 and y = 0.5 fails the first pow
    // check, x = 0 and y = -1 the second. A reference to ratio does not repeat the division inside
    // it, and the right side of || is guarded by the left.
    std::pair<Expression, Strings> const cases[] = {
        {log(x / y) + sqrt(x), {"y != 0", "x/y > 0", "x >= 0"}},
        {asin(x) * acos(y) * log10(y), {"abs(x) <= 1", "abs(y) <= 1", "y > 0"}},
        {pow(x, y), {"x >= 0 || y == floor(y)", "x != 0 || y >= 0"}},
        {pow(x, 0.5) + pow(y, -Expression(2)), {"x >= 0", "y != 0"}},
        {pow(x, 2) / 2 + pow(2, y) + mod(x, y), {}},
        {x / 0, {"0 != 0"}},
        {ratio + Tag(sqrt(x), NoImplicitAsserts()), {}},
        {Conditional(b, sqrt(x), 1 / y), {"!b || x >= 0", "b || y != 0"}},
        {!b || gt(sqrt(x), 1), {"!b || x >= 0"}},
    };
    for (auto const& [e, expected] : cases)
        EXPECT_EQ(text(implicit(e)), expected) << e;

    // The inner origin r2 has to end up on top even after the guard for b is wrapped around the
    // check.
    Assert const check = implicit(Tag(x + Tag(Conditional(b, log(y), 0), r2), r1))[0];
    EXPECT_EQ(top_origin(check.pred()), r2);
    EXPECT_EQ(check.id().name, "ArgumentNotPositive");
    EXPECT_EQ(check.type(), AssertType::Error);
}

TEST_F(Asserts, AnArrayConditionGuardsElementByElementWhereTheShapesAllow)
{
    Point at(m.system(), 0);
    // Overwrites v in the shared point, so the calls do not affect one another.
    auto const holdsAt = [&](Vector<Assert> const& asserts, std::vector<double> const& elements) {
        return allHold(asserts, at.set(v, column(elements)));
    };
    // Element by element, -2 fails the condition and its sqrt is not used, so {-2, 4} holds. With
    // -0.5 the condition is true and the root is taken of a negative number.
    Vector<Assert> const elementwise = implicit(ArrayConditional(gt(v, -1), sqrt(v), 0));
    EXPECT_TRUE(holdsAt(elementwise, {-2, 4}));
    EXPECT_FALSE(holdsAt(elementwise, {-0.5, 4}));

    // The sum mixes all elements, so one true condition is enough to need every root. At {-2, 4}
    // the 4 makes the sum count and sqrt(-2) fails; at {-2, -2} no condition is true.
    Vector<Assert> const summed = implicit(ArrayConditional(gt(v, -1), Accum(accum::Id::Sum, sqrt(v)), 0));
    EXPECT_TRUE(holdsAt(summed, {-2, -2}));
    EXPECT_FALSE(holdsAt(summed, {-2, 4}));

    Expression const e = ArrayConditional(gt(v, -1), asserting(v, gt(v, 0)), 0);
    Vector<Assert> typed;
    // Without types the shapes are unknown, so the guard covers the array as a whole. The lowered
    // expression is the same either way; only the predicates differ.
    Vector<Assert> untyped;
    EXPECT_EQ(LowerAssertion(typed, types)(e), LowerAssertion(untyped)(e));
    EXPECT_TRUE(holdsAt(typed, {-2, 4}));
    EXPECT_FALSE(holdsAt(typed, {-0.5, 4}));
    EXPECT_TRUE(holdsAt(untyped, {-2, -2}));
    EXPECT_FALSE(holdsAt(untyped, {-0.5, 4}));
}

TEST_F(Asserts, ANodeThatBranchesShareGetsOneAssert)
{
    Expression e = sqrt(x);
    // A level uses e in two branches, which makes 2^60 paths to the one sqrt(x). The guards of
    // these paths have to merge instead of being listed.
    for (int i = 0; i < 60; ++i)
        e = Conditional(b, e + 1, Conditional(c, e * 2, 0));
    Vector<Assert> const asserts = implicit(e);

    ASSERT_EQ(asserts.size(), 1);
    Point at(m.system(), 0);
    // The point keeps its settings from call to call, so x stays at -1 below. With b and c both
    // false the root is not reached; setting either one true reaches it.
    EXPECT_TRUE(allHold(asserts, at.set(x, -1).set(b, 0).set(c, 0)));
    EXPECT_FALSE(allHold(asserts, at.set(c, 1)));
    EXPECT_FALSE(allHold(asserts, at.set(b, 1).set(c, 0)));
}

TEST_F(Asserts, FailuresBecomeCausesInOrder)
{
    NoteMapper const notes = mapper_from(m.system().notes());
    // The names are deliberately out of step with the order, so sorting the causes would show. The
    // middle one has no origin and therefore gets no " at" part.
    std::vector const failed{model_assert(Tag(b, r2), "Second"), model_assert(c, "Nowhere"),
                             model_assert(Tag(b, OriginStack{r1}), "First")};

    Failure const failure = failure_of([&] { throw make_asserts_exception(notes, failed); });

    EXPECT_EQ(failure.id, "AssertsFailed");
    EXPECT_THAT(failure.causes,
                ElementsAre(testing::MatchesRegex("Second.* at R2"), testing::StartsWith("Nowhere"),
                            testing::MatchesRegex("First.* at R1")));
    EXPECT_EQ(assert_warning_message(failed[1], notes), std::pair(failed[1].id(), failed[1].msg()));
}

TEST(RandomAsserts, LoweringKeepsTheValueAndAllAssertsOfATameExpressionHold)
{
    std::size_t count = 0;
    for_random_expressions(2000, {}, [&](RandomCase const& c) {
        ExpressionType const types = system_types(c.system, wave_provider());
        Vector<Assert> asserts = ImplicitAsserts(types, AssertType::Error)(c.expression);
        // Appends to the vector that already holds the implicit checks, so the loop below covers
        // both kinds.
        Expression const lowered = LowerAssertion(asserts)(c.expression);

        EXPECT_FALSE(lowered.contains(Kind::Assertion));
        EXPECT_EQ(c.point(lowered), c.point(c.expression));
        for (Assert const& check : scalarize_assert(asserts, types))
            EXPECT_EQ(c.point(check.pred()), Constant(true)) << check;
        count += asserts.size();
    });
    // Keeps the test from passing with next to no asserts: 2000 cases have to yield more than 300.
    EXPECT_GT(count, 300);
}

} // namespace
} // namespace mf::core
