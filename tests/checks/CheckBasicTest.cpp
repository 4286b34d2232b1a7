/*
 * Pins down what CheckBasic refuses: operators nested in each other, operators in parts of a model
 * that may not hold them, operands that vary too much, misuse of interface variables, and constant
 * indices out of bounds. Most tables pair an expected one-line verdict with a callback that builds
 * the model on a Sketch. Causes are compared too, so the notes given through Sketch::at show which
 * place a refusal must name. The small builders at the top wrap an expression in one operator each
 * and are shared by the tables.
 */
#include "mfxform/checks/CheckBasic.hpp"

#include "Refusal.hpp"

#include <cmath>

namespace mf::core {
namespace {

using namespace support;

// The provider answers for whatever function name it is given, so ExternalCall("f", ...) resolves
// here. With noProvider such a call is refused as UnknownExternalFunction.
CheckBasic const check{[](FunctionName const&, Types const&) {
    return lang::core::ExternalFunctionInstance(Type(), [](Constants const& x) { return x.at(0); });
}};

Expression delay(Expression const& e)
{
    return Delay(e, 1, 0);
}

Expression asserting(Expression const& predicate)
{
    return Assertion(0, {model_assert(predicate)});
}

// By default the called function returns its parameter a, so the call has the value of its
// argument.
Expression call(Expression const& argument, Function const& function = function_of_a(ref("a")))
{
    return FunctionCall(function, {argument});
}

Expression update(Expression const& initial, Expression const& predicate, Expression const& body = ref("a"))
{
    return Update(function_of_a(body), initial, predicate);
}

TEST(CheckBasic, NestsEachOperatorOnlyWhereItMay)
{
    Expression const x = ref("x");
    using Wrap = Expression (*)(Expression const&);
    // A lambda converts to Wrap only if it returns exactly Expression, hence the spelled-out
    // return types. "Conditional" puts the operand into the condition and "a branch" into a
    // branch; only the first ever forbids an inner operator.
    std::pair<std::string, Wrap> const outers[] = {
        {"delay", delay},
        {"der", [](Expression const& e) { return der(e); }},
        {"integ", [](Expression const& e) -> Expression { return Integ(e); }},
        {"assert", asserting},
        {"Conditional", [](Expression const& e) -> Expression { return Conditional(gt(e, 0), 1, 2); }},
        {"function", [](Expression const& e) { return call(e); }},
        {"a branch", [](Expression const& e) -> Expression { return Conditional(ref("d"), 1, e); }},
        {"a window", [](Expression const& e) -> Expression { return Integ(1, e); }},
    };
    // The set names the outers that refuse the inner operator; with the others the pair must pass.
    // For dot inside Conditional the verdict is "UnsupportedExpressionNesting(dot, Conditional);
    // at A".
    std::tuple<std::string, Expression, std::set<std::string>> const inners[] = {
        {"delay", delay(x), {"delay", "der", "integ"}},
        {"der", der(x), {"delay", "integ", "assert", "Conditional"}},
        {"dot", dot(x), {"delay", "der", "integ", "assert", "Conditional"}},
        {"integ", Integ(x), {"delay", "der", "integ"}},
        {"transfer_function", transfer(x), {"delay", "der", "integ", "assert"}},
        {"function", ExternalCall("f", {x}), {"der"}},
        {"function", call(x), {"der"}},
        {"Subsystem value", Sketch().inside("v"), {"delay", "der", "integ"}},
        {"assert", asserting(x), {}},
    };
    for (auto const& [outer, wrap] : outers)
        for (auto const& [inner, e, forbidding] : inners) {
            Sketch m;
            // Called for its effect: it defines the instance r, to which the "Subsystem value"
            // refers although that was built on another Sketch.
            m.inside("v");
            m.equation(wrap(m.at("A", e)));
            std::string const refusal = "UnsupportedExpressionNesting(" + inner + ", " + outer + "); at A";
            EXPECT_EQ(verdict(check, m), forbidding.contains(outer) ? refusal : "passes")
                << inner << " in " << outer;
        }
}

TEST(CheckBasic, JudgesAnIntermediateWhereItIsUsed)
{
    // An unused definition is not refused for its nesting. Where two enclosing operators both
    // forbid the inner one, as Integ and the assertion do with der, the outer of the two is named.
    expect_verdicts(check,
                    {
                        {"passes", [](Sketch& m) { m.intermediate("unused", delay(der(m.x))); }},
                        {"UnsupportedExpressionNesting(der, delay); at Use",
                         [](Sketch& m) {
                             // The same node is used bare and inside a delay, and only the second
                             // use is refused. Having seen the node once must not keep the check
                             // from judging it again in another setting.
                             Expression const shared = m.intermediate("w", der(m.x)) + 1;
                             m.equations(shared, m.at("Use", delay(shared)));
                         }},
                        {"UnsupportedExpressionNesting(der, assert); nowhere",
                         [](Sketch& m) { m.check(model_assert(Integ(der(m.x)))); }},
                        {"ExpressionNotAllowed(delay); nowhere",
                         [](Sketch& m) { m.event(when(m.at("Use", m.intermediate("w", delay(m.x))), {})); }},
                    });
}

TEST(CheckBasic, KeepsDynamicOperatorsToThePartsThatMayHoldThem)
{
    // A call of this function yields just its argument. The der sits in a second function that
    // only the partial calls, so it is found only by following partials and the functions called
    // in them.
    Function const hiding = function_of_a(ref("a"), {call(1, function_of_a(der(ref("a"))))});
    // The expression of an observable may hold delay and Integ but not der, while an initial
    // equation may hold der but not delay, Integ or a transfer function. In the last row the
    // function's parameter a hides the intermediate a, so the condition of the event does not
    // contain der.
    expect_verdicts(
        check,
        {
            {"ExpressionNotAllowed(der); at A", [](Sketch& m) { m.observable("o", m.at("A", der(m.x))); }},
            {"ExpressionNotAllowed(integ); nowhere",
             [](Sketch& m) { m.observable("o", Observable({}, m.x).withInitialValue(Integ(m.x))); }},
            {"ExpressionNotAllowed(dot); nowhere", [](Sketch& m) { m.constraint(dot(m.x)); }},
            {"ExpressionNotAllowed(integ); nowhere", [](Sketch& m) { m.initialEquation(Integ(m.x)); }},
            {"ExpressionNotAllowed(delay); nowhere", [](Sketch& m) { m.initialEquation(delay(m.x)); }},
            {"TransferFunctionDisallowed; at A",
             [](Sketch& m) { m.initialEquation(m.at("A", transfer(m.x))); }},
            {"ExpressionNotAllowed(dot); at A",
             [](Sketch& m) { m.event(when(m.d, {}, {}, when(m.d, {m.d - m.at("A", dot(m.x))}))); }},
            {"ExpressionNotAllowed(transfer_function); nowhere",
             [](Sketch& m) {
                 m.add("y", Discrete(Priority::High, 0).withInitialRange(Range(0, transfer(m.x))));
             }},
            {"ExpressionNotAllowed(time); at A; at B",
             [](Sketch& m) {
                 // Both uses of time end up in one failure, A before B although B is the left
                 // operand. In the next row der is reported instead of time.
                 Expression const first = m.at("A", Time());
                 m.derived("q", m.at("B", Time()) + first);
             }},
            {"ExpressionNotAllowed(der); nowhere", [](Sketch& m) { m.derived("q", Time() + der(m.x)); }},
            {"ExpressionNotAllowed(der); at Call", [&](Sketch& m) { m.zc(m.at("Call", call(m.x, hiding))); }},
            {"ExpressionNotAllowed(der); at Call",
             [&](Sketch& m) { m.mode("m", m.at("Call", call(m.x, hiding))); }},
            {"ExpressionNotAllowed(delay); nowhere",
             [](Sketch& m) { m.equation(transfer(m.x, delay(ref("a")))); }},
            {"ExpressionNotAllowed(integ); nowhere",
             [](Sketch& m) { m.equation(update(0, m.d, Integ(ref("a")))); }},
            {"passes",
             [](Sketch& m) { m.initialEquation(der(m.x)), m.observable("o", delay(m.x) + Integ(m.x)); }},
            {"passes", [](Sketch& m) { m.intermediate("a", der(m.x)), m.event(when(call(m.x), {})); }},
        });
    // With true as second argument a transfer function is refused even in an equation, where the
    // check above lets it pass.
    expect_verdicts(CheckBasic(noProvider, true),
                    {{"TransferFunctionDisallowed; nowhere", [](Sketch& m) { m.equation(transfer(m.x)); }}});
}

TEST(CheckBasic, LimitsVariability)
{
    // The tag sets an upper limit: Time() varies more than a discrete and is refused, while d just
    // meets it.
    RequireVariability const discrete(Variability::Discrete);
    // A delay time that varies, such as the input u, needs a bound as fourth operand, and the
    // bound may be a parameter but not a discrete. A delay time of p needs no bound. Likewise the
    // initial value of an update may be p but not d.
    expect_verdicts(
        check,
        {
            {"DelayMissingTaumax; at A", [](Sketch& m) { m.equation(m.at("A", Delay(m.x, m.u, 0))); }},
            {"DelayInvalidTaumax; at A", [](Sketch& m) { m.equation(m.at("A", Delay(m.x, 1, 0, m.d))); }},
            {"passes", [](Sketch& m) { m.equation(Delay(m.x, m.u, 0, m.p) + Delay(m.x, m.p, 0)); }},
            {"ExpressionOfIncorrectVariability(parametric); at A",
             [](Sketch& m) { m.equation(m.at("A", update(m.d, m.d))); }},
            {"ExpressionOfIncorrectVariability(discrete); nowhere",
             [&](Sketch& m) { m.equation(Tag(Time(), discrete)); }},
            {"passes", [&](Sketch& m) { m.equation(Tag(m.d, discrete) + update(m.p, m.d)); }},
        });
}

TEST(CheckBasic, ReportsAllInstantaneousOperatorsOutsideEvents)
{
    expect_verdicts(check, {
                               {"InstantaneousOperatorFound; nowhere; at A; at B; at C",
                                [](Sketch& m) {
                                    // w is reported for each use, in the equation and in the zc,
                                    // and not for its definition. The assertion carries no note,
                                    // so its cause is the "nowhere".
                                    Expression const w = m.intermediate("w", Sample(1, 0));
                                    m.equation(m.at("A", w));
                                    m.zc(m.at("B", w));
                                    m.add("y", DiscreteExplicit(Priority::High, 0, m.at("C", Edge(m.d))));
                                    m.check(model_assert(InitialEvent()));
                                }},
                               {"passes",
                                [](Sketch& m) {
                                    // An event may hold such operators in its condition, even
                                    // through an intermediate, and in its equations. A constraint
                                    // and the predicate of an update may hold them too.
                                    m.event(when(m.intermediate("w", Edge(m.d)), {m.d - InitialEvent()}));
                                    m.constraint(Edge(m.d));
                                    m.equation(update(0, Edge(m.d)) + Last(m.x));
                                }},
                           });
}

TEST(CheckBasic, GuardsTheBoundariesBetweenSystems)
{
    // An OriginStack tag is refused in an equation but passes in an asserted predicate, even if
    // the assertion itself stands in an equation.
    auto const stacked = [](Sketch& m) { return Tag(m.x, OriginStack{m.origin("A")}); };
    // A branch observable must be linear with constant coefficients: k * (x + u) passes because k
    // is a constant, whereas p * x is refused because p is a parameter.
    auto const branch = [](Sketch& m, Expression const& e) { m.observable("i", e, ObservableFlags::Branch); };
    expect_verdicts(
        check,
        {
            {"UnexpectedInterfaceVariable",
             [](Sketch& m) { m.variable("y", 0.0, {MFFlagStrings::interfaceFlag()}); }},
            {"InvalidInterfaceVariable", [](Sketch& m) { m.equation(m.inside("R")); }},
            {"InvalidConstrainedInterfaceVariable", [](Sketch& m) { m.constraint(Integ(m.inside("v"))); }},
            {"NonlinearBranchObservable", [&](Sketch& m) { branch(m, m.intermediate("w", m.x * m.u)); }},
            {"NonlinearBranchObservable", [&](Sketch& m) { branch(m, m.p * m.x); }},
            {"passes",
             [&](Sketch& m) { branch(m, m.constant("k", 2) * (m.x + m.u) - m.inside("i") + Time() + 1); }},
            {"UnexpectedOriginStack", [&](Sketch& m) { m.equation(stacked(m)); }},
            {"passes",
             [&](Sketch& m) { m.check(model_assert(stacked(m))), m.equation(asserting(stacked(m))); }},
        });
}

// An index with a constant value is compared with the bounds and counted. Here k is the constant
// 4, so k - 5 is -1 and k + 1 is 5, both outside v. The parameter p has no constant value, so p +
// 9 passes with a count of 0.
TEST(CheckBasic, ComparesAndCountsConstantIndices)
{
    Expression const v = ref("v"); // 5x1
    Expression const a = ref("a"); // 3x4
    // Used twice in the first case, beside an equal index built anew. The expected 3 means that
    // occurrences are counted, not distinct nodes.
    Expression const shared = ScalarIndex(v, {4});
    std::string const refused = "OutOfBoundIndexing; at A";
    // Indices start at 0, and a single index runs through the whole array: a has 12 elements, so
    // 11 passes and 12 does not. Colon takes start, step and count: Colon(5, -1, 3) is 5, 4, 3 and
    // Colon(1, -1, 3) is 1, 0, -1, each with one element outside v, while a count of 0 leaves
    // nothing to compare. In the ArrayIndex row that expects 4, the column and the Colon give two
    // each, so a Colon is not counted element by element.
    std::pair<Expression, std::string> const cases[] = {
        {shared * shared + ScalarIndex(v, {4}), "3"},
        {ScalarIndex(v, {5}), refused},
        {ScalarIndex(v, {-1}), refused},
        {ScalarIndex(v, {ref("k") - 5}), refused},
        {BlockIndex(v, {column({2, -1})}), refused},
        {ScalarIndex(v, {ToArray(5)}), refused},
        {ScalarIndex(v, {NAN + 0.0}), refused},
        {ScalarIndex(v, {ref("k") + 1}), refused},
        {ScalarIndex(v, {ref("p") + 9}), "0"},
        {ScalarIndex(v, {ScalarIndex(column({0, 1}), {2})}), refused},
        {ScalarIndex(a, {11}), "1"},
        {ScalarIndex(a, {12}), refused},
        {ScalarIndex(a, {2, 3, 0}), "3"},
        {ScalarIndex(a, {3, 0}), refused},
        {ScalarIndex(a, {0, 0, 1}), refused},
        {BlockIndex(a, {matrix({{0, 11}, {5, 6}})}), "4"},
        {BlockIndex(v, {column({1, 7, 2})}), refused},
        {ArrayIndex(a, {column({0, 2}), Colon(0, 1, 4)}), "4"},
        {ArrayIndex(a, {Colon(0, 1, 4), column({0})}), refused},
        {BlockIndex(v, {Colon(5, -1, 3)}), refused},
        {BlockIndex(v, {Colon(1, -1, 3)}), refused},
        {BlockIndex(v, {Colon(9, 1, 0)}), "0"},
        {BlockIndex(v, {zeros(0)}), "0"},
        {ScalarIndex(zeros(0), {0}), refused},
        {ScalarIndex(ref("x"), {0}), "BadGet"},
    };
    for (auto const& [e, expected] : cases) {
        Sketch m;
        m.variable("v", zeros(5)), m.variable("a", zeros(3, 4)), m.constant("k", 4);
        // Nothing uses w, yet its indices are judged, unlike the nesting of operators in an unused
        // intermediate.
        m.intermediate("w", m.at("A", e));
        std::uint64_t count = 0;
        Failure const failure = failure_of([&] { count = check.test(m.system()); });
        // The count has a meaning only if nothing was refused, so each case compares either the
        // count or the failure.
        EXPECT_EQ(failure.id.empty() ? std::to_string(count) : summary(failure), expected) << e;
    }
}

} // namespace
} // namespace mf::core
