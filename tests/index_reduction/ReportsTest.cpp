/*
 * Checks what the index reduction prints and whether it rewrites the system, on small hand-built
 * models. A test usually builds a Model, sends it through reduce or expect_unchanged under one or
 * more method words, and compares the full list of reports in order. The two low bits of a word
 * pick the algorithm and the bit worth 4 turns on dummy derivatives, so 5 is the fundamental
 * algorithm with them and 2 the extended one without. The messenger and the method are shared
 * state, so whatever sets them must put them back.
 */
#include "index_reduction/Reduction.hpp"

namespace mf::core {
namespace {

using namespace support;

// References go by name, so these expressions can be built before a model declares a, b or u, and
// they serve every model that does.
Expression const t = Time();
Expression const a = ref("a");
Expression const b = ref("b");
Expression const u = ref("u");

/// The model with the input u, and with the variables a and b and their equations.
Model extended(Model m, Expression const& first = dot(a) + a, Expression const& second = b - a)
{
    m.input("u");
    m.variables("a", "b");
    m.equations(first, second);
    return m;
}

Model with_value(Model m, std::string_view name, Value value)
{
    m.add(name, std::move(value));
    return m;
}

// The shape of the initial value is what matters here. The equations do not read q, so a refusal
// comes from the variable alone.
Model with_variable(Expression const& initial)
{
    return with_value(extended({}), "q", Continuous(Priority::None, initial, 1e-6));
}

// The reports must match in full and in order, so an extra line is a failure and an empty list
// demands silence. When the flag is false, reduce also compares the output with the input.
void expect_unchanged(Model const& m, std::initializer_list<unsigned> words, Strings const& reports)
{
    SCOPED_TRACE(text(m.system()));
    for (unsigned word : words) {
        Reduction const r = reduce(m, word);
        EXPECT_FALSE(r.changed) << "word " << word;
        EXPECT_EQ(r.reports, reports) << "word " << word;
    }
}

TEST(IndexReductionMethod, HoldsAWordWhoseBitsAreTheOptions)
{
    IndexReductionMethod& method = *IndexReductionMethod::getInstance();
    EXPECT_EQ(method.get(), 5u);
    method.set(0b1101010);
    // 0b1101010 ends in 10, which is Extended, and the bit worth 4 is clear, so there are no dummy
    // derivatives. The options are decoded before the default is restored, and keep the values of
    // this word.
    IndexReductionOptions const options(IndexReductionMethod::getInstance()->get());
    method.set(method.def());

    EXPECT_EQ(options.method, IndexReductionOptions::Algorithm::Extended);
    EXPECT_FALSE(options.dummyDerivatives);
    EXPECT_TRUE(options.eliminateAgain);
    EXPECT_EQ(options.reportLevel, 2u);
    EXPECT_TRUE(options.reorderEquations);
    EXPECT_EQ(method.get(), 5u);
}

TEST(IndexReductionReports, FollowTheMessengersLevel)
{
    auto const run = [] { xform_for(5)(nonlinear_index_two().system()); };

    EXPECT_THAT(reports_of(0, run), IsEmpty());
    EXPECT_THAT(reports_of(1, run), ElementsAre(said_index(2), said("IndexReductionSuccess")));
    EXPECT_THAT(reports_of(3, run), SizeIs(4));
}

TEST(IndexReductionReports, SayThatThereIsNothingToReduce)
{
    expect_unchanged({}, {5}, {said("IndexReductionAlgebraic")});
    // The only derivative stands in the condition, not in a branch, and does not make the system
    // differential.
    expect_unchanged(extended({}, Conditional(gt(dot(a), 0), a, -a)), {5}, {said("IndexReductionAlgebraic")});
    expect_unchanged(extended({}), {1, 2, 5, 6}, {said("IndexReductionLowIndexFound")});
    expect_unchanged(extended({}, dot(a, 2) + a), {5, 6}, {said("IndexReductionLowIndexFound")});
    // Words 0 and 3 stay silent even on a model that word 5 reduces.
    expect_unchanged(nonlinear_index_two(), {0, 3}, {});
}

TEST(IndexReductionReports, SayWhichFormIsNotSupported)
{
    auto const expectRefusal = [](Model const& m, std::string const& id) {
        expect_unchanged(m, {5}, {said(id), said("IndexReductionFailUnsupported")});
    };
    Expression const pair = Concatenate({a, b}, Concatenate::vertically);
    auto const sum = [](Expression const& array) { return scalar_index_of(Accum(accum::Id::Sum, array), 0); };

    expectRefusal(with_variable(zeros(4)), "IndexReductionFailVectorVariables");
    expectRefusal(with_variable(zeros(2, 2)), "IndexReductionFailVectorVariables");
    expectRefusal(extended({}, dot(a) + zeros(4)), "IndexReductionFailVectorEquations");
    // Indexing with an Extrema counts as a vector equation, whereas the constant range under a sum
    // further down is refused for its syntax.
    expectRefusal(extended({}, dot(a), BlockIndex(pair, {Extrema(extrema::Id::Max, pair)})),
                  "IndexReductionFailVectorEquations");
    // A vector equation is the reason even behind a form that is refused.
    expectRefusal(extended({}, dot(u) - 3, dot(a) + zeros(4)), "IndexReductionFailVectorEquations");
    expectRefusal(extended({}, dot(a), dot(u) - 3), "IndexReductionFailSyntax");
    expectRefusal(extended({}, dot(a), sum(BlockIndex(pair, {Colon(0, 1, 2)}))), "IndexReductionFailSyntax");
    expectRefusal(extended({}, dot(a), sum(matrix_product(matrix({{1, 2}, {3, 4}}), pair))),
                  "IndexReductionFailSyntax");
    expectRefusal(extended({}, dot(a), sum(matrix_product(a, pair))), "IndexReductionFailSyntax");
    expectRefusal(with_value(extended({}, dot(ref("w"))), "w", Intermediate(a)), "IndexReductionFailSyntax");

    // The transform calls an empty model algebraic, but check reports that it has no equations,
    // and no general line about unsupported forms follows.
    EXPECT_THAT(reports_of(1, [] { EXPECT_FALSE(xform_for(5).check({})); }),
                ElementsAre(said("IndexReductionFailNoEquations")));
}

TEST(IndexReductionReports, SayThatAnEquationHasLostItsVariables)
{
    // With w = a the second equation becomes a - a, which leaves no variable in it. Word 3 reports
    // this too, although it is silent on nonlinear_index_two.
    expect_unchanged(with_value(extended({}, dot(a) + b, a - ref("w")), "w", Intermediate(a)), {3, 5, 6},
                     {said("IndexReductionFailRankDeficient")});
}

TEST(IndexReductionReports, SayWhichEquationCannotBeDifferentiated)
{
    auto const call = [](char const* name) {
        return FunctionCall(Function({path("a")}, ExternalCall(name, {a}), {cos(a)}), {t});
    };
    // Answers every function name with wave, so that the tlu2_5d name resolves as well and the
    // refusal cannot stem from an unknown function.
    Provider const anyFunction = [](FunctionName const&, Types const& types) {
        return wave_provider()("wave", types);
    };
    for (Expression const& source :
         Expressions{ExternalCall("wave", {t}), call("wave"), call("tlu2_5d_linear_linear_value"), Integ(t),
                     Last(t), ref("level"), ref("lagged"), ref("wrapped")}) {
        Model m = capacitor_loop(source);
        m.discrete("level");
        m.intermediate("wrapped", 2 * m.add("lagged", Delayed(t, 1, 0, 1)));
        System const system = m.system();

        Strings const reports = reports_of(2, [&] {
            // The transform is built directly because reduce is tied to wave_provider, and this
            // test needs its own provider.
            EXPECT_EQ(IndexReductionXform(anyFunction, IndexReductionOptions(5))(system), system);
        });
        EXPECT_THAT(reports,
                    ElementsAre(said("IndexReductionFailDerivative"),
                                said("IndexReductionFailPrintDerivative", {text(system.equations()[2])})));
    }

    // Only the first of the two lines is expected here: no equation is printed, although reduce
    // listens at level 2.
    Model m = capacitor_loop(dot(ref("input_derivative0")));
    m.equation(m.variable("input_derivative0") - m.input("u"));
    expect_unchanged(m, {5, 6}, {said("IndexReductionFailDerivative")});
}

TEST(IndexReductionReports, SayThatTheFundamentalAlgorithmRanOutOfPasses)
{
    // The limit is sharp: under word 5 a size of 127 passes and 128 fails, while the extended
    // algorithm still reduces 128.
    EXPECT_TRUE(reduce(nonlinear_index_two(127), 5).changed);
    expect_unchanged(nonlinear_index_two(128), {5}, {said("IndexReductionFailIterations")});
    EXPECT_TRUE(reduce(nonlinear_index_two(128), 6).changed);
}

TEST(IndexReductionReports, SayWhichEquationDependsOnABranch)
{
    auto const possiblyConditional = [](Expression const& e) {
        return Strings{said("IndexReductionPossiblyConditional"),
                       said("IndexReductionFailConditional", {text(e)})};
    };
    // In the first expression b occurs in one branch only, and in the second only in the
    // condition, so neither holds b in every branch.
    for (Expression const& e : {a - Conditional(gt(u, 0), b, 0), a - Conditional(gt(b, 0), 1, 2)})
        expect_unchanged(extended({}, dot(a), e), {5, 6}, possiblyConditional(e));
    expect_unchanged(
        with_value(extended({}, dot(a), a - ref("w")), "w", Intermediate(Conditional(gt(u, 0), b, 0))), {5},
        possiblyConditional(a - ref("w")));
    // There is no Conditional here: the derivative of a reaches the first equation through the
    // intermediate w, and the same two lines result.
    expect_unchanged(with_value(extended({}, ref("w") + a), "w", Intermediate(dot(a))), {5},
                     possiblyConditional(ref("w") + a));
    expect_unchanged(extended({}, dot(a), Conditional(gt(u, 0), b, 2 * b + a)), {5},
                     {said("IndexReductionLowIndexFound")});

    Expression const switched = dot(a) + Conditional(gt(u, 0), dot(b), 0);
    expect_unchanged(extended(nonlinear_index_two(), switched, dot(b) + b), {1},
                     {said_index(2), said("IndexReductionNonIdenticalDiffVars"),
                      said("IndexReductionFailConditional", {text(switched)})});
    // The coefficients may differ between the branches, 1 and 1 against -2 and 1, because both
    // branches hold the same two derivatives.
    Expression const scaled = Conditional(gt(u, 0), dot(a) + dot(b), dot(b) - 2 * dot(a));
    EXPECT_TRUE(reduce(extended(nonlinear_index_two(), scaled, dot(b) + b), 1).changed);
}

TEST(IndexReductionReports, SayWhyTheExportGaveUp)
{
    expect_unchanged(extended(capacitor_loop(u)), {1, 2, 5, 6},
                     {said_index(2), said("IndexReductionRuntime")});
    expect_unchanged(pendulum_chain(), {5, 6}, {said_index(3), said("IndexReductionFailDynamicDummy")});
    expect_unchanged(extended(mass_on_path(u)), {1, 2},
                     {said_index(3), said("IndexReductionFailInputDerivatives")});
    // Only the last report is compared, so the test leaves open what word 5 prints before it.
    EXPECT_EQ(reduce(extended(mass_on_path(u)), 5).reports.back(),
              said("IndexReductionFailInputDerivatives"));

    // Three equations share two Dots, and one has two for itself.
    Expression const v = ref("input_derivative0");
    Model m = extended(nonlinear_index_two(), dot(a) + dot(v));
    m.equation(m.variable("input_derivative0") - u);
    expect_unchanged(m, {1}, {said_index(2), said("IndexReductionNonSquareMassMatrix")});

    // With a third Dot in that one, there are fewer equations than Dots, and no more are to be had.
    Model wider = extended(nonlinear_index_two(), dot(a) + dot(v) + dot(ref("input_derivative1")));
    wider.equations(wider.variable("input_derivative0") - u, wider.variable("input_derivative1") - 2 * u);
    // The index is the only line here, with no reason after it.
    expect_unchanged(wider, {1}, {said_index(2)});
}

TEST(IndexReduction, PivotsOnLiteralNumbersOnly)
{
    Expression const w = ref("w");
    Expression const p = ref("p");
    // Each factor multiplies a in the second equation. The intermediate w is sqrt(2), and the
    // first Conditional gives 3 either way, so both count as numbers. The constant c does not,
    // although its value is 2, and neither does a Conditional with the different branches 1 and 2.
    std::pair<Expression, bool> const factors[] = {
        {2.5, true}, {w, true},         {Conditional(gt(p, 0), 3, 3), true},
        {p, false},  {ref("c"), false}, {Conditional(gt(p, 0), 1, 2), false}};
    for (auto const& [factor, isPivot] : factors) {
        Model m = extended({}, dot(a) - b, factor * a - sin(t));
        m.intermediate("w", sqrt(Expression(2)));
        m.parameter("p");
        m.constant("c", 2);

        EXPECT_EQ(reduce(m, 5).changed, isPivot) << factor;
    }
}

TEST(IndexReduction, ThrowsOnASingularSystemUnderTheFundamentalAlgorithmOnly)
{
    Model unused;
    unused.block("Tank");
    auto const [level, flow] = unused.variables("Tank.level", "Tank.flow");
    unused.equations(dot(level) - 1, level - t);

    Model overdetermined = extended({}, dot(a) - 1, a - t);
    // There are as many equations as variables, three each, but a has two equations to itself
    // while b and c share one.
    overdetermined.equation(b + overdetermined.variable("c"));

    for (unsigned word : {1, 5}) {
        Failure const chain = failure_of([&] { reduce(unused, word); });
        EXPECT_EQ(chain.id, "StructurallySingularSystemChain");
        EXPECT_THAT(chain.causes, ElementsAre("EliminatedContinuousVariable(flow) at Tank"));
        EXPECT_THAT(chain.what, HasSubstr("'flow' occurs in no equation"));
        EXPECT_EQ(failure_of([&] { reduce(overdetermined, word); }).id, "StructurallySingularSystemFound");
    }
    // The extended algorithm does not throw on these models: it returns them as they were and
    // prints nothing.
    expect_unchanged(unused, {2, 6}, {});
    expect_unchanged(overdetermined, {2, 6}, {});

    // The surplus variable has a column too.
    unused.variable("spare");
    EXPECT_THAT(failure_of([&] { reduce(unused, 5); }).causes, SizeIs(2));
}

} // namespace
} // namespace mf::core
