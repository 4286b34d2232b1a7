/*
 * Checks two steps of the index reduction transform on their own: scalarize, which replaces short
 * vectors by scalar variables, and simplify, which drops variables that cancel out of an equation.
 * The tests call them directly on small models and compare the text of the equations, the values
 * and sometimes the residuals. Several cases pin down when simplify must leave a model as it is,
 * because a cancellation is inexact or a variable still matters in another way.
 */
#include "index_reduction/Reduction.hpp"

namespace mf::core {
namespace {

using namespace support;

Expression const x = ref("x");
Expression const y = ref("y");
Expression const w = ref("w");

/// x and y, the intermediate w = x, and one equation.
Model aliased(Expression const& equation)
{
    Model m;
    m.variables("x", "y");
    m.intermediate("w", x);
    m.equation(equation);
    return m;
}

// With q as a row, the product with the matrix is (4*q1, 3*q0), which is why the two resulting
// equations cross over. The block index selects the second column and becomes the plain second
// variable. The equation on the vector without elements disappears.
TEST(IndexReductionScalarize, SplitsShortVectorsAndTheirEquations)
{
    Model m;
    Flags const flags{MFFlagStrings::nodalFlag()};
    Expression const q = m.add(
        "q", Continuous(Priority::High, row({1, 2}), 1e-9, flags).withInitialRange(Range(0, row({5, 6}))));
    m.variable("empty", zeros(0));
    m.equation(dot(q) - matrix_product(q, matrix({{0, 3}, {4, 0}})), flags);
    m.equations(dot(ref("empty")), BlockIndex(q, {Colon(1, 1, 1)}));

    System const out = xform_for(5).scalarize(m.system());

    EXPECT_TRUE(wellFormed(out));
    EXPECT_THAT(names(out.values()),
                ElementsAre("ir_scalar_variable_0", "ir_scalar_variable_1", "q", "empty"));
    EXPECT_THAT(text(out.equations()),
                ElementsAre("dot(ir_scalar_variable_0) - ir_scalar_variable_1*4",
                            "dot(ir_scalar_variable_1) - ir_scalar_variable_0*3", "ir_scalar_variable_1"));
    EXPECT_EQ(out.equations()[1].flags(), flags);
    // The name q stays usable and still evaluates to a value of its original 1 by 2 shape.
    EXPECT_EQ(Point(out, 1)(q).size(), ArraySize({1, 2}));

    Continuous const second = out.values().nth(1).second.get<Continuous>();
    // A scalar bound holds for every element.
    Range const bounds(0, scalar_index_of(row({5, 6}), 1));
    // The second scalar takes its own start value 2 and upper bound 6, and shares the tolerance
    // and flags. The info is stripped for this comparison and checked separately below.
    EXPECT_EQ(second.withInfo({}),
              Continuous(Priority::High, scalar_index_of(row({1, 2}), 1), 1e-9, flags, {}, bounds));
    EXPECT_EQ(second.info()->parent(), ValueTail("q"));

    // One vector of four elements makes scalarize return the whole model unchanged, including the
    // q that it split before.
    m.variable("long", zeros(4));
    EXPECT_EQ(xform_for(5).scalarize(m.system()), m.system());
}

TEST(IndexReductionSimplify, RemovesWhatCancelsExactly)
{
    Expression const p = ref("p");
    // The first four cases cancel exactly, also inside a power or a branch; x and dot(x) count
    // separately, so one can go while the other stays. The last three stay as written: 1 - 0.999
    // is not zero, p is not known to be 1, and sin(x) keeps x in the equation anyway.
    std::pair<Expression, std::string> const cases[] = {
        {3 * x + y - 3 * x, "y"},
        {dot(x) + x - dot(x), "x"},
        {x + pow(x + y - x, 2) / 3 - x, "y^2/3"},
        {Conditional(gt(p, 0), x + x + y, 2 * x + 0 * y + x - x) - 2 * x, "p > 0 ? y : 0"},
        {x + y - 0.999 * x, "x + y - 0.999*x"},
        {p * x + y - x, "p*x + y - x"},
        {x + y - x + sin(x), "x + y - x + sin(x)"},
    };
    for (auto const& [equation, expected] : cases) {
        Model m = aliased(equation);
        m.parameter("p");

        System const out = xform_for(5).simplify(m.system());

        EXPECT_THAT(text(out.equations()), ElementsAre(expected));
        // None of these equations uses an intermediate, so no value may be added or altered.
        EXPECT_EQ(out.values(), m.system().values());
    }
}

TEST(IndexReductionSimplify, CopiesTheIntermediatesThatLoseAVariable)
{
    Model m = aliased(x - w + y);
    Expression const sum = m.intermediate("sum", x + y);
    // Without x, sum becomes y and twice becomes 2*y, so the equation reduces to the copy of
    // twice. The last equation still needs the full sum, which is why the originals are copied
    // rather than edited.
    m.equations(m.intermediate("twice", 2 * sum) - 2 * x, sum);

    System const out = xform_for(5).simplify(m.system());

    EXPECT_THAT(text(out.equations()), ElementsAre("-ir_intermediate_0 + y", "ir_intermediate_2", "sum"));
    EXPECT_THAT(
        text(out.values()),
        testing::IsSupersetOf({"ir_intermediate_0 = ConstantValue(0)", "ir_intermediate_1 = Intermediate(y)",
                               "ir_intermediate_2 = Intermediate(2*ir_intermediate_1)"}));
    EXPECT_TRUE(sameResiduals(m.system(), out));
}

TEST(IndexReductionSimplify, KeepsAVariableWithWhichTheEquationJumpsOrFails)
{
    Expression const pair = Concatenate({x, 0.1}, Concatenate::vertically);
    Expression const real = Conversion(ElementType::Real, gt(x, 0));
    // In each case x - w cancels, but the added term still depends on x where a derivative would
    // not show it. The slope of floor(x) is zero between its jumps, and that of mod(x, 1) - x is
    // as well. The quotient 1 / x minus itself is zero except at x = 0, where it fails, so x may
    // not be dropped.
    for (Expression const& jump :
         Expressions{Conditional(gt(x, 0), 1, 2), Conditional(gt(w, 0), 1, 2), ref("hidden"), real, floor(x),
                     ceil(x), trunc(x), round(x), sign(x), mod(x, 1) - x, rem(x, 1) - x,
                     Conversion(ElementType::Int32, x), atan2(Expression(0), x), pow(Expression(0), x),
                     ref("logarithm") - ref("alike"), ref("ratio") - ref("same"),
                     ScalarIndex(column({3, 4}), {Conversion(ElementType::Index, abs(x) / 2)}),
                     scalar_index_of(Extrema(extrema::Id::Max, pair), 0),
                     FunctionCall(Function({path("a")}, floor(ref("a"))), {x})}) {
        Model m = aliased(x - w + jump - y);
        // These definitions hide the jump or the failure behind one or two names, so that simplify
        // has to look through intermediates to find it.
        m.intermediate("hidden", floor(2 * w));
        m.intermediate("same", m.intermediate("ratio", 1 / x));
        m.intermediate("alike", m.intermediate("logarithm", log(x * x)));

        System const out = xform_for(5).simplify(m.system());

        EXPECT_EQ(out.values(), m.system().values()) << jump;
        EXPECT_TRUE(sameResiduals(m.system(), out)) << jump;
    }
}

TEST(IndexReductionSimplify, TakesAConstantThatIsNotRealForNoCoefficient)
{
    // Both branches are the integer 1, so gain * x - x is zero in value, yet an integer constant
    // is not taken as a coefficient and the model must come back equal.
    Expression const one = Constant(std::int32_t{1});
    Expression const gain = Conditional(gt(ref("p"), 0), one, one);
    Model m = aliased(gain * x + y - x);
    m.parameter("p");

    EXPECT_EQ(xform_for(5).simplify(m.system()), m.system());
}

} // namespace
} // namespace mf::core
