/*
 * Checks how expressions are reduced to constants, using a small table of named values and, at the
 * end, randomly made systems. The fixture fills the table through add, and the evaluator looks
 * names up in it at the time of the call, so a test may add values after the evaluator is built.
 * Calling the evaluator throws NotEvaluable for an unknown value, while ifKnown returns nullopt. A
 * failed check still throws from ifKnown, and tryEvaluate turns that into nullopt as well. Copies
 * of the evaluator carry their own settings, so a test can change one and compare it with the
 * other.
 */
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"
#include "support/RandomExpressions.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace mf::core {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

Constant reals(ArraySize const& size, std::vector<double> const& columnMajor)
{
    return Array<double>(size, columnMajor);
}

// Members are initialised in the order they are declared. The table and the warning list must
// therefore precede the evaluator that uses them, and the table must precede the expressions
// below, whose initialisers call add.
class Evaluator : public testing::Test {
protected:
    // Returns a reference to the new entry, so a test can define a value and use it within one
    // expression.
    Expression add(std::string const& name, Value value)
    {
        values.insert(ValuePath(name), std::move(value));
        return ValuePath(name);
    }

    ValueMap values;
    std::vector<std::string> warnings;
    // The note gives number 1 the block path that Origin(1, 0) resolves to in a warning. The
    // callback captures this fixture, so copies of the evaluator report into the same list.
    ExpressionEvaluator evaluate = constant_evaluator(
        values, Notes({{1, u"Circuit/R1"}}),
        [this](qvf::MessageId const& id, qvf::ustring const& text) {
            warnings.push_back(id.name + ": " + qvf::ustring_to_utf8_string(text));
        },
        wave_provider());

    Expression const two = add("two", ConstantValue(Constant(2.0)));
    // The one negative element makes sqrt(v) fail its check, while 4 and 9 have exact roots.
    Expression const v = add("v", ConstantValue(reals({3, 1}, {-1, 4, 9})));
    Expression const p = add("p", Parameter(Type::scalar()));
    // The start value gives x its 2 by 1 type, yet x itself stays unknown to the evaluator.
    Expression const x = add("x", Continuous(Priority::None, reals({2, 1}, {0, 0}), 1e-6));
    Expression const yes = logical_constant(true);
};

TEST_F(Evaluator, GivesKnownValuesForEveryKindOfNode)
{
    Expression const a = ValuePath("a");
    // Called with 2 this gives the pair {1, 3}, so element 1 of pair is 3. The other branch of
    // pair joins p with itself and would not be evaluable if it were taken.
    Function const spread({a.path()}, Join({a - 1, a + 1}));
    Expression const pair =
        add("pair", Intermediate(Conditional(yes, FunctionCall(spread, {two}), Join({p, p}))));
    // Two levels of definitions: four is 2 * 2, derived is 4 + 1 = 5, and the first case then
    // expects 5 - 2 = 3.
    Expression const derived = add("derived", DerivedParameter(add("four", Intermediate(two * two)) + 1));

    // Indices count from zero: Colon(2, -1, 2) starts at 2, steps by -1 and gives two indices, 2
    // and 1, hence {9, 4}. Several rows hold an operand that would fail or be unknown on its own,
    // such as sqrt of -1 where the condition is false, or log(-2) after a false operand of &&.
    // They pass just because that operand does not decide the result.
    std::pair<Expression, Constant> const cases[] = {
        {derived - two, Constant(3.0)},
        {Eye({2, 2}) + UniformArray({2, 2}, Constant(3)), reals({2, 2}, {4, 3, 3, 4})},
        {Accum(accum::Id::Sum, v), reals({}, {12})},
        {BlockIndex(v, {Extrema(extrema::Id::Min, v)}), reals({}, {-1})},
        {ArrayIndex(v, {Colon(2, -1, 2), 0}), reals({2, 1}, {9, 4})},
        {ScalarIndex(v, {two, 0}), Constant(9.0)},
        {Concatenate({two, Reshape(v, {1, 3})}, Concatenate::horizontally), reals({1, 4}, {2, -1, 4, 9})},
        {Repmat(ToArray(two), {1, 2}), reals({1, 2}, {2, 2})},
        {Conversion(ElementType::Int32, Tag(two, NoEvent())), Constant(2)},
        {ArrayConditional(gt(v, 0), sqrt(v), 7), reals({3, 1}, {7, 2, 3})},
        {Extract(pair, 1), Constant(3.0)},
        {Extract(Extract(Join({p, Join({two, p})}), 1), 0), Constant(2.0)},
        {ExternalCall("wave", {two}), Constant(std::sin(2.0))},
        // The branch that is not taken is not evaluated, but has its say in the type.
        {Conditional(yes, Constant(3), x / 0), reals({2, 1}, {3, 3})},
        {ArrayConditional(lt(v, 10), two, p), reals({3, 1}, {2, 2, 2})},
        {lt(two, 0) && gt(log(-two), 0), Constant(false)},
        {Tag(add("pole", Intermediate(two / 0)), NoImplicitAsserts()), Constant(inf)},
    };
    for (auto const& [e, expected] : cases)
        EXPECT_EQ(evaluate(e), expected) << e;
}

TEST_F(Evaluator, NeverGuesses)
{
    Expression const mode = add("mode", Mode(yes));
    // Even results that algebra would settle count as unknown: 0 * x is not folded to zero, and
    // the derivative of the constant two is not taken as zero.
    Expression const unknowns[] = {p,
                                   0 * x,
                                   mode,
                                   Dot(two.path()),
                                   Time(),
                                   StartTime(),
                                   Der(1, two),
                                   ValuePath("missing"),
                                   add("derived", DerivedParameter(p))};
    for (Expression const& e : unknowns) {
        EXPECT_EQ(evaluate.ifKnown(e), std::nullopt) << e;
        EXPECT_THROW(evaluate(e), NotEvaluable) << e;
    }
    // The message has to name p, the value that is really missing, and not i, through which it was
    // reached.
    Expression const indirect = add("i", Intermediate(p + 1));
    EXPECT_THAT([&] { evaluate(indirect); }, ThrowsMessage<NotEvaluable>(HasSubstr("of p is")));
    EXPECT_THROW(evaluate(add("loop", Intermediate(Expression(ValuePath("loop")) + 1))), CyclicDefinition);
}

TEST_F(Evaluator, SeesValuesThatAreAppendedAfterAFailure)
{
    Expression const e = 2 * add("early", Intermediate(Expression(ValuePath("late")) + 1));
    Expression const shared = e + e;
    // This failure must not be remembered for good. Once late is 4, early is 5, e is 10 and shared
    // is 20.
    EXPECT_EQ(evaluate.ifKnown(shared), std::nullopt);
    add("late", ConstantValue(Constant(4.0)));
    EXPECT_EQ(evaluate.ifKnown(shared), Constant(20.0));
}

TEST_F(Evaluator, ImplicitAssertsDecideBetweenAnErrorAndIeee)
{
    // Only the copy is switched to IEEE results; the fixture's evaluator keeps its checks, and
    // each case goes through both.
    ExpressionEvaluator ieee = evaluate;
    ieee.implicitAssertsOff();
    // Index 3 is one past the end of v and gives NaN. In the last row the condition picks sqrt for
    // -1 and 4 but not for 9, giving {NaN, 2, 0}. The comparison relies on Constant treating two
    // NaNs as equal, which plain doubles do not.
    std::pair<Expression, Constant> const cases[] = {
        {two / 0, Constant(inf)},
        {sqrt(v), reals({3, 1}, {notANumber, 2, 3})},
        {add("derived", DerivedParameter(log(two - 2))), Constant(-inf)},
        {ScalarIndex(v, {3}), Constant(notANumber)},
        {BlockIndex(v, {-1}), reals({}, {notANumber})},
        {ArrayConditional(lt(v, 5), sqrt(v), 0), reals({3, 1}, {notANumber, 2, 0})},
    };
    for (auto const& [e, expected] : cases) {
        EXPECT_EQ(ieee(e), expected) << e;
        // The operands are known here, so ifKnown reports the failed check instead of passing it
        // off as an unknown value.
        EXPECT_THROW(evaluate.ifKnown(e), qvf::MessageException) << e;
        EXPECT_EQ(evaluate.tryEvaluate(e), std::nullopt) << e;
    }
}

TEST_F(Evaluator, AlwaysChecksExplicitAsserts)
{
    // The value of the assertion is its first operand, 2. The first check fails on the -1 in v,
    // and the second holds and must stay silent.
    auto const asserting = [&](AssertType type) {
        return Assertion(two, {Assert(Tag(gt(v, 0), Origin(1, 0)), type, {"model", "Sign"}, u"v is negative"),
                               Assert(yes, type, {"model", "Other"}, u"never")});
    };
    // Switching off implicit checks leaves these explicit ones in force, as both the warning and
    // the error below show.
    evaluate.implicitAssertsOff();
    EXPECT_EQ(evaluate(asserting(AssertType::Warning)), Constant(2.0));
    EXPECT_THAT(warnings, ElementsAre("Sign: v is negative (Circuit/R1)"));
    EXPECT_THAT([&] { evaluate(asserting(AssertType::Error)); },
                ThrowsMessage<qvf::MessageException>(HasSubstr("v is negative")));
}

TEST_F(Evaluator, AsksItsHooksInOrderAndForgetsWhenOneIsSet)
{
    auto const always = [](double number) {
        return [=](auto const&...) { return std::optional(Constant(number)); };
    };
    Expression const derived = add("derived", DerivedParameter(two + 1));
    SubsystemValuePath const inner(SubsystemId("r"), ValuePath("i"));

    ExpressionEvaluator filled = evaluate;
    // The second argument is the order of the derivative. At order 0 the table is asked first and
    // 10 is the fallback, so two stays 2 and p becomes 10.
    filled.symbolFcn(evaluate.symbolFcn(0) | always(10), 0);
    filled.symbolFcn(always(20), 1);
    filled.subsystemSymbolFcn(always(30), 0);
    filled.time(1.0);
    // The sum is 2 + 10 + 20 + 30 + 1 = 63, and shared doubles it to 126.
    Expression const e = two + p + Dot(p.path()) + inner + Time();
    Expression const shared = e + e;
    EXPECT_EQ(filled(shared), Constant(126.0));
    EXPECT_EQ(filled(add("bound", DerivedParameter(p + 1))), Constant(11.0));
    // No hook was set for order 2, and the one for order 1 does not stand in for it.
    EXPECT_EQ(filled.ifKnown(Dot(p.path(), 2)), std::nullopt);
    EXPECT_EQ(evaluate.ifKnown(p), std::nullopt);

    filled.time(2.0);
    // Only the time has changed, so e is 64. A remembered result from before would still give 126.
    EXPECT_EQ(filled(shared), Constant(128.0));
    filled.recursiveSymbolFcn({});
    EXPECT_EQ(filled(derived), Constant(3.0));
    filled.recursiveSymbolFcn(always(40));
    // The recursive hook is asked before the table, so two becomes 40, while the derivative still
    // comes from its own hook: 40 + 20 = 60.
    EXPECT_EQ(filled(two + Dot(p.path())), Constant(60.0));
}

TEST_F(Evaluator, TypesAnUntakenBranchByItsSymbolsWithoutASystem)
{
    ExpressionEvaluator bare;
    bare.symbolFcn(evaluate.symbolFcn(), 0);
    // The value found for v supplies the shape of the branch not taken, so 1 is spread to 3 by 1.
    // For p nothing is found, and the result keeps its own scalar shape.
    EXPECT_EQ(bare(Conditional(yes, 1, v)), reals({3, 1}, {1, 1, 1}));
    EXPECT_EQ(bare(Conditional(yes, 1, p)), Constant(1.0));
}

TEST_F(Evaluator, CopesWithDepthSharingAndLongChains)
{
    // An even number of negations leaves 2. Recursing once per level could exhaust the stack.
    Expression deep = two;
    for (int i = 0; i < 1'000'000; ++i)
        deep = -deep;
    EXPECT_EQ(evaluate(deep), Constant(2.0));

    // Sixty doublings of 2 give 2^61. Without reuse of shared nodes this would take about 2^60
    // steps.
    Expression doubled = two;
    for (int i = 0; i < 60; ++i)
        doubled = doubled + doubled;
    EXPECT_EQ(evaluate(doubled), Constant(0x1p61));

    // Asking about every link must not walk the chain each time, known or not.
    Expressions chain{ValuePath("start")};
    for (int i = 0; i < 100'000; ++i)
        chain.push_back(add("link" + std::to_string(i), DerivedParameter(chain.back() + 1)));
    // Starts at the far end, so the first query meets the whole chain. Unknown results must be
    // remembered too, and dropped again once start is added.
    for (auto link = chain.rbegin(); link != chain.rend(); ++link)
        ASSERT_EQ(evaluate.ifKnown(*link), std::nullopt);
    add("start", ConstantValue(Constant(0.0)));
    EXPECT_EQ(evaluate(chain.back()), Constant(100'000.0));
}

TEST(RandomEvaluation, ValuesAreFiniteAndHaveTheInferredType)
{
    for_random_expressions(2000, {}, [](RandomCase const& c) {
        Constant const value = c.point(c.expression);
        EXPECT_EQ(system_types(c.system, wave_provider())(c.expression), c.type);
        EXPECT_EQ(value_type(value), c.type);
        for (std::size_t i = 0; i < value.numElements(); ++i)
            EXPECT_TRUE(std::isfinite(value.real(i)));
    });
}

TEST(RandomEvaluation, EverythingOfConstantVariabilityEvaluatesWithChecksOn)
{
    // Without variables the whole expression is constant, so the evaluator, with its checks on,
    // must match the random point exactly.
    for_random_expressions(1000, {.variables = false}, [](RandomCase const& c) {
        EXPECT_EQ(system_variabilities(c.system)(c.expression), Variability::Constant);
        EXPECT_EQ(constant_evaluator(c.system, wave_provider())(c.expression), c.point(c.expression));
    });
}

} // namespace
} // namespace mf::core
