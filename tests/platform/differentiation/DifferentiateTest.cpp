/*
 * Checks symbolic derivatives, the sparse Jacobians and patterns built from them, and triangular
 * solves on expressions. The Fixture ties a system, an ordered list of variables and a factory to
 * one differentiator; tests differentiate through it, then evaluate the result at a point or with
 * constants. Differentiating can add values to the factory, so points and evaluators have to be
 * made from the fixture's values after the derivatives exist. Random and wide expressions are
 * compared with central differences, while the other tests pin exact texts, shapes, variabilities
 * or entry counts.
 */
#include "mfxform/platform/expr/JacobianBuilder.hpp"
#include "mfxform/platform/expr/PatternBuilder.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/Propagators.hpp"
#include "mfxform/platform/system/SystemDifferentiator.hpp"
#include "mfxform/platform/system/TriangularSolve.hpp"
#include "support/RandomExpressions.hpp"
#include "support/Testing.hpp"

#include <cmath>

namespace mf::core {
namespace {

using namespace support;
using math::core::SparseMatrix;

// Keeps the order of the symbols, which later fixes the order of the Jacobian columns. A symbol
// has to be something as_var recognises, such as a path, a dot or Time(), because the result is
// dereferenced unchecked.
Vars vars_of(ExpressionList symbols)
{
    Vars variables;
    for (Expression const& symbol : symbols)
        variables.push_back(*as_var(symbol));
    return variables;
}

/// A differentiator of a system by some symbols.
struct Fixture {
    // Members are initialised in declaration order, so system comes before the factory built from
    // it. The differentiator is assigned in the body because it needs the set collected there; the
    // set only selects, while the variables member keeps the column order.
    Fixture(System const& system, ExpressionList symbols)
        : system(system),
          variables(vars_of(symbols)),
          factory(SecondaryVariableFactory::build(system, "partial"))
    {
        VarSet selected;
        for (Var const& var : variables)
            selected.insert(var);
        differentiate = system_differentiator(system, factory, selected, wave_provider());
    }

    // Joins the system's values with those the factory holds by now. A derivative may refer to
    // such a partial value, so a result taken before differentiating would lack it.
    ValueMap values() const { return factory.incorporateCopy(system.values()); }
    ExpressionEvaluator constants() const
    {
        return constant_evaluator(system.withValues(values()), wave_provider());
    }

    /// "x: 2" for each simplified derivative.
    Strings texts(Expression const& e) const
    {
        // Simplification works in place on the derivatives, so it has to follow the call that
        // creates them.
        Differentiate::Derivatives derivatives = differentiate(e);
        differentiate.simplifyDerivatives(derivatives);
        Strings lines;
        for (auto const& [var, derivative] : derivatives)
            lines.push_back(text(id(var)) + ": " + text(derivative));
        return lines;
    }

    JacobianBuilder rows(ExpressionList expressions) const
    {
        // An expression adds as many Jacobian rows as it has elements, so a later expression
        // starts below all elements of the earlier ones.
        JacobianBuilder builder(differentiate);
        for (Expression const& e : expressions)
            builder.row(e);
        return builder;
    }

    System system;
    Vars variables;
    SecondaryVariableFactory factory;
    Differentiate differentiate;
};

Constant dense(SparseMatrix const& a)
{
    return Array<double>({a.m(), a.n()}, a.dense());
}

/// Checks the dense derivatives, simplified or not, and the Jacobian against central differences.
void expect_finite_differences(System const& system, Expression const& e, std::uint64_t seed)
{
    // A continuous variable and its dot count as two independent symbols, and real inputs join
    // them. Values of other kinds are left out and stay fixed.
    Expressions symbols;
    for (auto const& [path, value] : system.values())
        if (value.is<Continuous>())
            symbols.insert(symbols.end(), {path, Dot(path)});
        else if (value.is<Input>() && value.get<Input>().type().base() == ElementType::Real)
            symbols.push_back(path);
    Fixture const f(system, symbols);
    Differentiate::Derivatives const derivatives = f.differentiate(e);
    // The copy lets the loop below compare the raw and the simplified derivatives with the same
    // expected number.
    Differentiate::Derivatives simplified = derivatives;
    f.differentiate.simplifyDerivatives(simplified);
    // Built before the point below, so that values added while differentiating are part of
    // f.values().
    JacobianBuilder const builder = f.rows({e});

    Point const at(f.values(), seed);
    SparseMatrix const jacobian = builder.evaluate(at, f.variables);
    std::size_t const rows = at(e).numElements();
    ASSERT_EQ(jacobian.m(), rows);

    // Runs on over the elements of all variables in the order of f.variables, matching the
    // Jacobian's columns. Its final value must equal the Jacobian's width.
    std::size_t column = 0;
    for (Var const& var : f.variables) {
        for (std::size_t j = 0; j < at(id(var)).numElements(); ++j, ++column) {
            constexpr double step = 1e-6;
            Constant const above = at.moved(id(var), j, step)(e);
            Constant const below = at.moved(id(var), j, -step)(e);
            for (std::size_t i = 0; i < rows; ++i) {
                SCOPED_TRACE(testing::Message()
                             << "element " << i << " by element " << j << " of " << id(var));
                double const expected = (above.real(i) - below.real(i)) / (2 * step);
                // Grows with the slope and with the value itself, since rounding in the difference
                // scales with the value. A slope of 3 at a value of 5 allows 1e-6 * (1 + 3 + 5) =
                // 9e-6.
                double const tolerance = 1e-6 * (1 + std::abs(expected) + std::abs(above.real(i)));
                ASSERT_NEAR(jacobian(i, column), expected, tolerance);
                // A variable missing from the map means a zero derivative. Elements are stored
                // column by column: with 2 rows, result element 1 by variable element 2 sits at 1
                // + 2 * 2 = 5.
                for (auto const& map : {derivatives, simplified})
                    ASSERT_NEAR(map.contains(var) ? at.real(map.at(var), i + rows * j) : 0, expected,
                                tolerance);
            }
        }
    }
    EXPECT_EQ(jacobian.n(), column);
}

TEST(Differentiate, AgreesWithFiniteDifferences)
{
    for_random_real_expressions(
        1500, {}, [](RandomCase const& c) { expect_finite_differences(c.system, c.expression, c.seed); });
}

TEST(Differentiate, AgreesWithFiniteDifferencesOnWideExpressionsAndStatedPartials)
{
    Model m;
    Expression const x = m.variable("x");
    Expression const v = m.variable("v", zeros(40));
    // Wraps 120 levels around 40 elements, so an element of v occurs three times at different
    // depths and its contributions have to be added up.
    Expression nested = x;
    for (std::size_t i = 0; i < 120; ++i)
        nested = scalar_index_of(v, i % 40) - (i % 3 == 0 ? sin(nested) : nested / 1.25);
    Expression const a = ref("a");
    // The stated partial 2 * a is the true one for the sum of squares, so using it or
    // differentiating the body gives the same numbers.
    Function const norm({path("a")}, scalar_index_of(Accum(accum::Id::Sum, a * a), 0), {2 * a});
    // For 40 elements the result has 80, so a full partial needs 80 * 40 = 3200 entries, while the
    // stated one has 40. The comparison passes only if the body is differentiated instead.
    Function const unfitPartial({path("a")}, Concatenate({a, a * a}, Concatenate::vertically), {a});

    for (Expression const& e :
         Expressions{nested, x * (v - nested * v) / (2 + x * x), FunctionCall(norm, {x * v}),
                     FunctionCall(unfitPartial, {v}), matrix_product(Eye({40, 40}), v)})
        expect_finite_differences(m.system(), e, 1);
}

TEST(Differentiate, ListsTheSelectedVariablesThatOccur)
{
    Model m;
    auto [x, y, other] = m.variables("x", "y", "other");
    Expression const p = m.parameter("p");
    Expression const w = m.intermediate("w", 2 * x + other);
    Expression const mode = m.mode("mode", x);
    Expression const cache = m.add("cache", Cache(x));
    Fixture const f(m.system(), {x, dot(x), y, Time()});

    // A selected variable that occurs is listed even when its derivative cancels to 0, as in x -
    // x, while dot(x, 2) and other are not selected and give no line. Intermediates are followed:
    // w brings 2 for x. That case must yield exactly 2, though in doubles 49 * (1 / 49) is
    // 0.9999999999999999. Expressions that are piecewise constant, such as floor, sign, a mode or
    // a relation, list nothing.
    std::pair<Expression, Strings> const cases[] = {
        {3 * Time() - y + dot(x) / 4 + dot(x, 2) + other, {"dot(x): 0.25", "y: -1", "time: 3"}},
        {x - x, {"x: 0"}},
        {p * x - p * x + 0 * y, {"x: 0", "y: 0"}},
        {49 * w / 49, {"x: 2"}},
        {pow(x, 0) + pow(y, 1), {"x: 0", "y: 1"}},
        {floor(x) + sign(y) + mode + cache + gt(x, y), {}},
        {Conditional(gt(x, 0), y, 2 * y), {"y: " + text(Conditional(gt(x, 0), 1, 2))}},
        {Tag(abs(x), NoEvent{}), {"x: " + text(Tag(Conditional(ge(x, 0), 1, -1), NoEvent{}))}},
    };
    for (auto const& [e, expected] : cases)
        EXPECT_EQ(f.texts(e), expected) << e;
}

TEST(Differentiate, ShapesTellResultFromVariable)
{
    Model m;
    Expression const s = m.variable("s");
    Expression const c = m.variable("c", zeros(3));
    Expression const r = m.variable("r", zeros(1, 3));
    Expression const one = m.variable("one", zeros(1));
    Expression const cube = m.variable("cube", make_constant(Type::array({2, 2, 2})));
    Fixture const f(m.system(), {s, c, r, one, cube});

    // The extents are those of the result, padded with ones to the rank of the variable, followed
    // by those of the variable. The reshaped cube gives {8, 1, 1} and then {2, 2, 2}. A scalar
    // variable adds nothing, but a one-element array does. An expression here uses one selected
    // variable, so nth(0) is its derivative.
    std::pair<Expression, std::vector<std::size_t>> const cases[] = {
        {s + zeros(2, 3), {2, 3}},
        {2 * c, {3, 1, 3, 1}},
        {-r, {1, 3, 1, 3}},
        {one, {1, 1, 1, 1}},
        {scalar_index_of(c, 1), {1, 1, 3, 1}},
        {Reshape(cube, {8, 1}), {8, 1, 1, 2, 2, 2}},
    };
    for (auto const& [e, extents] : cases) {
        Differentiate::Derivatives derivatives = f.differentiate(e);
        EXPECT_EQ(f.constants()(derivatives.nth(0).second).size().extents(), extents) << e;
        f.differentiate.simplifyDerivatives(derivatives);
        EXPECT_EQ(f.constants()(derivatives.nth(0).second).size().extents(), extents) << e;
    }
    // The derivative of n * s by s is the integer n, yet it must have the type of a plain scalar.
    // The parameter is added after f was built, hence the second fixture.
    Expression const integer = m.parameter("n", Type::scalar(ElementType::Int32));
    Fixture const g(m.system(), {s});
    EXPECT_EQ(g.differentiate.expressionType()(g.differentiate(integer * s).nth(0).second), Type::scalar());
}

TEST(Differentiate, IsAsVariableAsTheCoefficients)
{
    Model m;
    Expression const v = m.variable("v", zeros(2));
    Expression const k = m.constant("k", column({2, 3}));
    Expression const derived = m.derived("derived", k);
    Expression const w = m.intermediate("w", v / scalar_index_of(k, 0) + sin(Time()));
    Fixture const f(m.system(), {v});

    // Terms that drop out must not raise the variability. In the first case sin(Time()) vanishes
    // and constant factors remain; in the last, w itself stays in the derivative and makes it
    // continuous.
    std::pair<Expression, Variability> const cases[] = {
        {k * w - matrix_product(matrix({{1, 2}, {0, 1}}), v), Variability::Constant},
        {derived * v, Variability::Parametric},
        {w * w, Variability::Continuous},
    };
    for (auto const& [e, expected] : cases) {
        Expression const derivative = f.differentiate(e).nth(0).second;
        EXPECT_EQ(system_variabilities(f.values())(derivative), expected) << e;
    }
    // Shows that differentiating stored a coefficient as a value of the factory, under its prefix
    // and a number.
    EXPECT_THAT(names(f.factory.values()), Contains("partial0"));
}

TEST(Differentiate, MarksWhatItCannotDifferentiate)
{
    Model m;
    Expression const x = m.variable("x");
    Fixture const f(m.system(), {x});
    // Adding x, whose own derivative is 1, shows that the NaN survives both the sum and
    // simplification. The Continuous variability keeps the derivative from passing as a constant
    // coefficient.
    for (Expression const& e : Expressions{Integ(x), Delay(x, 1, 0), der(2 * x)}) {
        Differentiate::Derivatives derivatives = f.differentiate(e + x);
        f.differentiate.simplifyDerivatives(derivatives);
        Expression const derivative = derivatives.at(f.variables[0]);
        EXPECT_EQ(system_variabilities(f.values())(derivative), Variability::Continuous) << e;
        EXPECT_TRUE(std::isnan(f.constants()(derivative).real())) << e;
    }
}

TEST(Differentiate, StaysFiniteWhereTheFunctionIsSmooth)
{
    Model m;
    auto [x, y] = m.variables("x", "y");
    Fixture const f(m.system(), {x, y});
    // At x = 0 and y = 2 the textbook formulas break down: sqrt has an infinite slope in the
    // branch not taken, pow(x, 0) leads to 0 * 0^-1, and pow(x, y) by y to 0^2 * log(0). The
    // expected entries are the finite limits, such as 3 from the branch 3 * x.
    JacobianBuilder const rows =
        f.rows({Conditional(gt(x, 0), sqrt(x), 3 * x), pow(x, column({0, 1})), pow(x, y), mod(y, x)});
    Point at(f.values(), 1);
    at.set(x, 0).set(y, 2);
    EXPECT_EQ(dense(rows.evaluate(at, f.variables)), matrix({{3, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 1}}));
}

TEST(Differentiate, SurvivesDepthSharingAndLongChains)
{
    constexpr std::size_t n = 100'000;
    Model m;
    Expression const x = m.variable("x");
    Expressions symbols{x};
    Expression total = x, nested = x, deep = x, doubled = sin(x);
    // Builds a chain of intermediates in total and an equally long single expression in nested, so
    // neither may cost a stack frame per link.
    for (std::size_t i = 0; i < n; ++i) {
        symbols.push_back(m.variable("v" + std::to_string(i)));
        total = m.intermediate("w" + std::to_string(i), total + symbols.back());
        nested = symbols.back() - nested;
    }
    for (std::size_t i = 0; i < 10 * n; ++i)
        deep = -deep;
    // Sixty doublings share their operand, which gives 2^60 paths to one sin(x). A walk that
    // ignored sharing would not finish.
    for (int i = 0; i < 60; ++i)
        doubled = doubled + doubled;

    Fixture const f(m.system(), symbols);
    JacobianBuilder const rows = f.rows({total, nested, deep, doubled});
    // With x at 0 the slope of sin(x) is cos(0) = 1, so the last row comes out as exactly 2^60.
    SparseMatrix const jacobian = rows.evaluate(Point(f.system, 1).set(x, 0), f.variables);
    // Both total and nested depend on x and the n others, n + 1 entries each; deep and doubled add
    // one each, which makes 200,004.
    EXPECT_EQ(jacobian.nnz(), 2 * (n + 1) + 2);
    // The three columns are x, v0 and v1. In nested, v0 is negated by the 99,999 later steps and
    // ends at -1, v1 by 99,998 and ends at 1. The million negations in deep cancel out.
    EXPECT_EQ(dense(jacobian.section(0, 4, 0, 3)),
              matrix({{1, 1, 1}, {1, -1, 1}, {1, 0, 0}, {0x1p60, 0, 0}}));
}

TEST(JacobianBuilder, KeepsALongVectorSparse)
{
    constexpr std::size_t n = 50'000;
    Model m;
    Expression const v = m.variable("v", zeros(n));
    Fixture const f(m.system(), {v});
    Expression const shifted = BlockIndex(v, {Colon(1, 1, n - 1)}) - BlockIndex(v, {Colon(0, 1, n - 1)});
    JacobianBuilder const rows = f.rows({v * exp(v), shifted, Accum(accum::Id::Sum, v)});

    Point const at(f.values(), 1);
    // The elementwise product fills a diagonal of n, the difference of neighbours two entries in n
    // - 1 rows, and the sum one full row: 199,998 in all. Stored densely, the first block alone
    // would take 2.5 billion doubles.
    EXPECT_EQ(rows.evaluate(at, f.variables).nnz(), n + 2 * (n - 1) + n);
    EXPECT_EQ(f.differentiate.sparse(v).at(0).evaluate(at), SparseMatrix::identity(n));
}

TEST(JacobianBuilder, EvaluatesWhatIsListedAndDropsOnlyZeros)
{
    Model m;
    auto [x, y] = m.variables("x", "y");
    Expression const v = m.variable("v", zeros(2));
    Expression const p = m.parameter("p");
    Expression const zero = m.constant("zero", 0);
    Fixture const f(m.system(), {x, y, v});
    JacobianBuilder rows(f.differentiate);
    rows.row(p * y + zero * x);
    rows.row(column({1, 0}) * v + x / 0, 7);
    // The returned number is the index of the first new row: one scalar row and one row block of
    // two come before it.
    EXPECT_EQ(rows.row(x, zero + 1), 3);

    ExpressionEvaluator const constants = f.constants(); // it would throw on the coefficient of y
    double const inf = INFINITY;
    SparseMatrix const jacobian = rows.evaluate(constants, vars_of({v, x}));
    // The columns are the two elements of v, then x. Since y is not asked for, its coefficient p
    // is not evaluated. Entries that come out as 0 are dropped while infinities stay, which leaves
    // four.
    EXPECT_EQ(dense(jacobian), matrix({{0, 0, 0}, {1, 0, inf}, {0, 0, inf}, {0, 0, 1}}));
    EXPECT_EQ(jacobian.nnz(), 4);
    // A row without a constant counts as 0, and the scalar 7 is spread over both rows of its
    // expression.
    EXPECT_EQ(dense(rows.evaluateConstant(constants)), column({0, 7, 7, 1}));
}

TEST(PatternBuilder, FillsTheBlockOfEachUsedValue)
{
    Model m;
    auto [x, y] = m.variables("x", "y");
    Expression const v = m.variable("v", zeros(2));
    Expression const mode = m.mode("mode", gt(y, 0));
    System const system = m.system();

    PatternBuilder pattern(system_types(system, noProvider), UsedValues(all_propagator(system)));
    for (Expression const& e : {2 * v, Expression(0), dot(x) * mode})
        pattern.row(e);
    // The columns are y, the two elements of v, x and time, and the first argument is the fill
    // value. Unlike a Jacobian, 2 * v fills its whole 2 by 2 block. The last row marks y because
    // mode depends on it, and x because dot(x) counts towards x.
    EXPECT_EQ(dense(pattern.evaluate(2, vars_of({y, v, x, Time()}))),
              matrix({{0, 2, 2, 0, 0}, {0, 2, 2, 0, 0}, {0, 0, 0, 0, 0}, {2, 0, 0, 2, 0}}));
}

TEST(TriangularSolve, SolvesAFactoredSystem)
{
    Model m;
    auto [a, b, c] = m.variables("a", "b", "c");
    ValueMap values = m.system().values();
    SecondaryVariableFactory factory = SecondaryVariableFactory::build(values, "aux");
    // Entries are given column by column, so L is lower triangular with ones on the diagonal and U
    // is upper triangular.
    SparseMatrix const L = SparseMatrix::fromDense(3, 3, std::vector<double>{1, 0.5, 1, 0, 1, -2, 0, 0, 1});
    SparseMatrix const U = SparseMatrix::fromDense(3, 3, std::vector<double>{2, 0, 0, 0, -1, 0, 3, 1, 4});

    Expressions const y = L_ldivide_Expressions(L, {a, b, c}, factory, values);
    Expressions const x = U_ldivide_Expression(U, y, factory, values);

    // Taken after both solves, which may add auxiliary values that the expressions in x refer to.
    Point const at(values, 1);
    // Multiplying back avoids writing out the solution: L * U * x has to reproduce a, b and c.
    EXPECT_TRUE(nearlyEqual(at(matrix_product(dense(L * U), Concatenate(x, Concatenate::vertically))),
                            at(Concatenate({a, b, c}, Concatenate::vertically))));
    // U has entries above the diagonal and a diagonal other than ones, so the solver for L must
    // refuse it.
    EXPECT_THROW(L_ldivide_Expressions(U, y, factory, values), std::invalid_argument);
}

} // namespace
} // namespace mf::core
