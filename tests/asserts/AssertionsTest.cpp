/*
 * Checks the passes that move assertions out of expressions into the system's asserts, drop
 * repeated asserts and settle constant ones. Small models, built by hand or at random, go through
 * a pass, and the asserts that come out are compared as text or as whole objects. Where the
 * equations must keep their meaning, residuals are compared with the asserts removed from both
 * sides.
 */
#include "mfxform/asserts/FlushConstantAsserts.hpp"
#include "mfxform/asserts/LowerAssertions.hpp"
#include "mfxform/asserts/UniqueAsserts.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "support/RandomSystems.hpp"
#include "support/Residuals.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

Expression asserting(Expression const& pred, Expression const& value = 0)
{
    return Assertion(value, {model_assert(pred)});
}

TEST(LowerAssertions, LeavesNoAssertionAndKeepsEveryValue)
{
    for_random_systems(40, [](System const& in) {
        System const out = LowerAssertions{wave_provider()}(in.withAsserts({}));

        for_each_expression(out, [](Expression const& e) { EXPECT_FALSE(e.contains(Kind::Assertion)); });
        EXPECT_TRUE(wellFormed(out));
        EXPECT_TRUE(sameResiduals(in.withAsserts({}), out.withAsserts({})));
    });
}

TEST(LowerAssertions, AppendsScalarAssertsInOrderWithThoseOfInitialEquationsLast)
{
    Model m;
    Expression const x = m.variable("x"), v = m.variable("v", column({0, 0}));
    m.check(model_assert(lt(asserting(gt(x, 5)), 1)));
    m.initialEquation(asserting(gt(x, 3)));
    m.event(when(InitialEvent(), {}, {}, when(Edge(gt(x, 0)), {m.discrete("d") - asserting(gt(x, 4))})));
    // Two equal asserts become one, and `0 < 1` adds nothing, because the lowered check above
    // already reads that way.
    m.equations(asserting(gt(x, 3)), asserting(gt(x, 3)), asserting(lt(0, 1)));
    m.observable("o", asserting(gt(v, 2)));
    m.intermediate("w", asserting(gt(x, 1)));

    System const out = LowerAssertions{noProvider}(m.system());
    // The result lists the check itself, then what was found in the intermediate, the observable,
    // the equations, the event, the check and last the initial equation.
    ASSERT_THAT(text(out.asserts()),
                ElementsAre("0 < 1", "x > 1", "all(v > 2)[0]", "x > 3", "x > 4", "x > 5", "x > 3"));
    EXPECT_THAT(out.asserts()[3].flags(), IsEmpty());
    // The initial flag is what keeps this `x > 3` apart from the one at index 3.
    EXPECT_THAT(out.asserts()[6].flags(), ElementsAre(MFFlagStrings::initialFlag()));

    // For the inner loop the event's `x > 4` is left out, yet the events themselves come out the
    // same.
    System const inner = LowerAssertions{noProvider, /*innerLoop*/ true}(m.system());
    EXPECT_THAT(text(inner.asserts()),
                ElementsAre("0 < 1", "x > 1", "all(v > 2)[0]", "x > 3", "x > 5", "x > 3"));
    EXPECT_EQ(inner.events(), out.events());
}

TEST(LowerAssertions, MovesTheAssertionsOfAFunctionBodyToEachCall)
{
    Model m;
    Expression const x = m.variable("x");
    Function const root({path("a")}, asserting(ge(ref("a"), 0), sqrt(ref("a"))));
    Function const twice({path("b")}, 2 * FunctionCall(root, {ref("b")}));
    // The argument replaces the parameter, also through the nested call: `root(x + 1)` gives `x +
    // 1 >= 0`, and `twice(x)` gives `x >= 0` by way of `root`.
    m.equations(FunctionCall(root, {x + 1}) - 1, FunctionCall(twice, {x}) - x);
    m.initialEquation(FunctionCall(root, {x}) - 2);

    System const out = LowerAssertions{noProvider}(m.system());

    ASSERT_THAT(text(out.asserts()), ElementsAre("x + 1 >= 0", "x >= 0", "x >= 0"));
    EXPECT_THAT(out.asserts()[2].flags(), ElementsAre(MFFlagStrings::initialFlag()));
    for_each_expression(out, [](Expression const& e) {
        for_each_node(e, Kind::FunctionCall, [](Expression const& call) {
            EXPECT_FALSE(call.get<FunctionCall>().function().value().contains(Kind::Assertion)) << call;
        });
    });
    EXPECT_TRUE(sameResiduals(m.system().withAsserts({}), out.withAsserts({})));
}

TEST(UniqueAsserts, TellsAssertsApartByAllButTheirOriginTags)
{
    Model m;
    Expression const x = m.variable("x");
    Origin const here = m.origin("Here"), there = m.origin("There");
    Assert const first = model_assert(gt(Tag(x, here), 0));
    Vector<Assert> const distinct{
        first, model_assert(first.pred(), "Other"), model_assert(first.pred(), "Check", AssertType::Warning),
        add_flag(first, MFFlagStrings::initialFlag()), first.withPred(Tag(first.pred(), NoEvent{}))};
    Expression const stackedHere = Tag(Tag(gt(x, 0), OriginStack{here}), there);
    Expression const stackedThere = Tag(gt(x, 0), OriginStack{there});
    Vector<Assert> given = distinct, expected = distinct;
    // Of these four only the middle two stay, so 7 of 9 asserts remain. A plain origin tag does
    // not make an assert new, but an origin stack does, and the last one counts as a repeat
    // although it has a further stack inside.
    for (Expression const& pred : Expressions{Tag(gt(x, 0), there), stackedHere, stackedThere,
                                              Tag(gt(Tag(x, OriginStack{there}), 0), OriginStack{here})})
        given.push_back(first.withPred(pred));
    expected.push_back(first.withPred(Tag(stackedHere, OriginStack{here})));
    expected.push_back(first.withPred(Tag(stackedThere, OriginStack{there})));
    SystemBundleTransformContext context;

    SystemBundle const out = UniqueAsserts{}(SystemBundle(m.system().withAsserts(given)), context);

    EXPECT_EQ(out.topSystem().asserts(), expected);
    EXPECT_TRUE(context.dependencyContext().empty());
}

TEST(FlushConstantAsserts, KeepsOnlyWhatTheSimulationMustDecide)
{
    Model m;
    Expression const p = m.parameter("p"), two = m.intermediate("two", 2 * m.constant("one", 1));
    m.check(model_assert(gt(two, 1)));
    // With `two` equal to 2 the divisor is 0; the quotient is infinite and greater than 0, so this
    // check is dropped too.
    m.check(model_assert(gt(1 / (two - 2), 0)));
    m.check(model_assert(gt(column({1, 2}), 0)));
    m.check(model_assert(gt(two, 3), "Odd", AssertType::Warning));
    m.check(model_assert(gt(p, 1)));
    // `two > 4` is false, but whether it is reached depends on `p`, so it must stay as `!(p > 0)
    // || two > 4` instead of failing.
    m.equation(Conditional(gt(p, 0), asserting(gt(two, 4)), m.variable("x")));
    System const lowered = LowerAssertions{noProvider}(m.system());

    for (bool const ignore : {false, true}) {
        std::vector<qvf::Message> warnings;
        auto const collecting = collecting_warnings(warnings);
        EXPECT_THAT(text(FlushConstantAsserts{noProvider, ignore}(lowered).asserts()),
                    ElementsAre("p > 1", "!(p > 0) || two > 4"));
        // The flag silences only the warning of `two > 3`; the remaining asserts are the same both
        // times.
        EXPECT_THAT(warnings, SizeIs(ignore ? 0 : 1));
    }
}

TEST(FlushConstantAsserts, ReportsAllFailuresTogetherAfterTheWarnings)
{
    Model m;
    m.check(model_assert(Tag(gt(0, 1), m.origin("Valve")), "First"));
    m.check(model_assert(gt(column({2, 0}), 1), "Second"));
    m.check(model_assert(gt(0, 1), "Odd", AssertType::Warning));
    std::vector<qvf::Message> warnings;
    auto const collecting = collecting_warnings(warnings);
    SystemBundleTransformContext context;

    Failure const failure = failure_of([&] { FlushConstantAsserts{noProvider}(m.bundle(), context); });

    EXPECT_EQ(failure.id, "AssertsFailed");
    EXPECT_THAT(failure.causes, ElementsAre("First() at Valve", "Second()"));
    // The warning must be out although the pass ends with a failure.
    ASSERT_THAT(warnings, SizeIs(1));
    EXPECT_EQ(warnings[0].id().name, "Odd");

    // A number as predicate is not taken as true but makes the pass throw.
    EXPECT_THROW(FlushConstantAsserts{noProvider}(System().withAsserts({model_assert(1)})),
                 std::bad_variant_access);
}

} // namespace
} // namespace mf::core
