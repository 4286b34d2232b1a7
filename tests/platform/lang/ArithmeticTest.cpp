/*
 * Checks the arithmetic on Constant values: operators, reductions, conversions, array building,
 * indexing and domain errors, and finally the caching of external function results. Most tests are
 * tables or lists of operands with the expected result. Only the first table unwraps doubles and
 * allows a few units of rounding; elsewhere whole Constants are compared, so element type and
 * shape must match too. Array elements are listed column by column, and indices count from zero.
 */
#include "mfxform/platform/lang/Arithmetic.hpp"
#include "mfxform/platform/lang/ResolverEvalFcn.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace lang::core::arithmetic {
namespace {

using enum op::Id;

// Expected values can hold NaN because equality of Constants, unlike that of doubles, treats NaNs
// as equal.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double pi = std::numbers::pi;
constexpr double ln2 = std::numbers::ln2;
constexpr std::int32_t greatestInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t leastInt = std::numeric_limits<std::int32_t>::min();
constexpr std::uint64_t greatestIndex = std::numeric_limits<std::uint64_t>::max();

// The argument's type fixes the element type: c(1) is Int32, c(1UL) an Index and c(1.0) a double,
// so a literal's suffix is part of the test.
template <Element T>
Constant c(T scalar)
{
    return Constant(scalar);
}

// Elements are double unless T is given, even where the list is written with integers.
template <Element T = double>
Constant array(ArraySize const& size, std::vector<T> const& columnMajor)
{
    return Array<T>(size, columnMajor);
}

Constant const matrix = array({2, 3}, {1, 4, 2, 5, 3, 6}); // [1, 2, 3; 4, 5, 6]

TEST(Arithmetic, GivesKnownValuesOfRealFunctions)
{
    // Mod takes the sign of the divisor and Rem that of the dividend, so -7 and 3 give 2 and -1;
    // Mod by zero returns the dividend. Round moves halves away from zero. Max and Min pass over
    // NaN wherever it stands.
    struct {
        op::Id id;
        std::vector<double> operands;
        double expected;
    } const cases[] = {
        {UnaryPlus, {-2}, -2},
        {Negate, {2}, -2},
        {Plus, {1, 2, 4}, 7},
        {Minus, {1, 4}, -3},
        {Times, {2, 3, 4}, 24},
        {Divide, {1, 4}, 0.25},
        {Mod, {-7, 3}, 2},
        {Mod, {7, -3}, -2},
        {Mod, {7, 0}, 7},
        {Rem, {-7, 3}, -1},
        {Rem, {7, -3}, 1},
        {Power, {-2, 3}, -8},
        {Sqrt, {6.25}, 2.5},
        {Exp, {ln2}, 2},
        {Log, {0.5}, -ln2},
        {Log10, {1000}, 3},
        {Erf, {1}, 0.8427007929497149},
        {Sin, {pi / 6}, 0.5},
        {Cos, {pi / 3}, 0.5},
        {Tan, {pi / 4}, 1},
        {Asin, {0.5}, pi / 6},
        {Acos, {0.5}, pi / 3},
        {Atan, {1}, pi / 4},
        {Atan2, {1, -1}, 0.75 * pi},
        {Sinh, {ln2}, 0.75},
        {Cosh, {ln2}, 1.25},
        {Tanh, {ln2}, 0.6},
        {Floor, {-1.25}, -2},
        {Ceil, {1.25}, 2},
        {Trunc, {-1.75}, -1},
        {Trunc, {1.75}, 1},
        {Round, {-2.5}, -3},
        {Round, {2.25}, 2},
        {Sign, {-3}, -1},
        {Sign, {0}, 0},
        {Sign, {0.1}, 1},
        {Abs, {-3}, 3},
        {Max, {nan, 1, 3, 2}, 3},
        {Min, {2, 1, nan, 3}, 1},
        {MatrixProduct, {2, 3}, 6},
    };
    // Inputs such as pi / 6 are already rounded, so the comparison must allow for the last few
    // bits.
    for (auto const& [id, operands, expected] : cases)
        EXPECT_DOUBLE_EQ(operate(id, Constants(operands.begin(), operands.end())).get<double>(), expected)
            << op::name(id);
}

TEST(Arithmetic, OperatorsPromoteBroadcastAndStayDefined)
{
    // Index mixed with Int32 gives Int32, so 1 - 2 is -1, and integer overflow wraps around. With
    // a double among the operands, all are converted before the first addition: the greatest Int32
    // plus 1 plus 0.5 gives 2147483648.5, where adding the integers first would wrap. Logical
    // operands of Plus count as doubles, and Divide yields a double even for integers.
    struct {
        op::Id id;
        Constants operands;
        // Comparisons need care with Index: -1 must be less than 0, which a conversion to unsigned
        // would deny, and the two greatest indices must differ although both round to the same
        // double.
        Constant expected;
    } const cases[] = {
        {Plus, {c(1), c(2)}, c(3)},
        {Plus, {c(1UL), c(2UL)}, c(3UL)},
        {Minus, {c(1UL), c(2)}, c(-1)},
        {Plus, {c(greatestInt), c(1), c(0.5)}, c(2147483648.5)},
        {Plus, {c(true), c(1)}, c(2.0)},
        {UnaryPlus, {c(true)}, c(1.0)},
        {Divide, {c(1), c(2)}, c(0.5)},
        {Max, {c(-1), c(3UL)}, c(3)},
        {Abs, {c(-4)}, c(4)},
        {Plus, {c(greatestInt), c(1)}, c(leastInt)},
        {Negate, {c(leastInt)}, c(leastInt)},
        {Divide, {c(-1), c(0)}, c(-inf)},
        {Sqrt, {c(-1.0)}, c(nan)},
        {Abs, {c(nan)}, c(nan)},
        {Equal, {c(nan), c(nan)}, c(false)},
        {NotEqual, {c(nan), c(nan)}, c(true)},
        {Less, {c(-1), c(0UL)}, c(true)},
        {Greater, {c(0UL), c(-1)}, c(true)},
        {Equal, {c(greatestIndex), c(greatestIndex - 1)}, c(false)},
        {Less, {array({1, 3}, {1, 2, 3}), c(2)}, array<bool>({1, 3}, {true, false, false})},
        {LessEqual, {array({1, 3}, {1, 2, 3}), c(2)}, array<bool>({1, 3}, {true, true, false})},
        {Greater, {array({1, 3}, {1, 2, 3}), c(2)}, array<bool>({1, 3}, {false, false, true})},
        {GreaterEqual, {array({1, 3}, {1, 2, 3}), c(2)}, array<bool>({1, 3}, {false, true, true})},
        {Not, {c(true)}, c(false)},
        {And, {c(true), array<bool>({2, 1}, {true, false})}, array<bool>({2, 1}, {true, false})},
        {Or, {c(false), c(true), c(false)}, c(true)},
        {Times, {c(2.0), array({1, 1}, {3})}, array({1, 1}, {6})},
        {Minus, {array({1, 1}, {7}), matrix}, array({2, 3}, {6, 3, 5, 2, 4, 1})},
        {Plus, {array({1, 1}, {7}), array({0, 2}, {})}, array({0, 2}, {})},
        {MatrixProduct, {matrix, array({3, 2}, {1, 0, -1, 1, 1, 1})}, array({2, 2}, {-2, -2, 6, 15})},
        {MatrixProduct, {array({1, 2}, {1, 2}), array({2, 1}, {3, 4})}, array({1, 1}, {11})},
        {MatrixProduct, {array({1, 0}, {}), array({0, 2}, {})}, array({1, 2}, {0, 0})},
        {MatrixProduct, {c(2), array({2, 1}, {3, 4})}, array({2, 1}, {6, 8})},
    };
    // A 1 x 1 array spreads over the other operand like a scalar, even over an empty one, but the
    // result remains an array. In the first matrix product, row [1, 2, 3] times column [1, 0, -1]
    // gives -2. A product over an inner extent of zero is a sum of nothing, hence zeros.
    for (auto const& [id, operands, expected] : cases)
        EXPECT_EQ(operate(id, operands), expected) << op::name(id) << " of " << operands[0];

    // Both operands hold six elements; it is the shape that must agree.
    EXPECT_THROW(operate(Plus, Constants{matrix, matrix.reshaped({3, 2})}), qvf::MessageException);
    EXPECT_THROW(operate(MatrixProduct, Constants{matrix, matrix}), qvf::MessageException);
    EXPECT_THROW(operate(Minus, Constants{matrix}), InvalidOpArity);
}

TEST(Arithmetic, ReducesWholeArrays)
{
    // Summing logicals counts the true ones as a double, whereas a product of integers stays an
    // integer.
    Constant const flags = array<bool>({3, 1}, {false, true, true});
    // NaN is skipped by Max and Min. The 7 occurs at positions 2 and 3, and extremum reports the
    // first.
    Constant const gaps = array({1, 5}, {nan, 2, 7, 7, -1});
    EXPECT_EQ(accumulate(accum::Id::Sum, matrix), array({}, {21}));
    EXPECT_EQ(accumulate(accum::Id::Sum, flags), array({}, {2}));
    EXPECT_EQ(accumulate(accum::Id::Product, array<int>({2, 1}, {3, -4})), array<int>({}, {-12}));
    // An empty product is 1, the neutral factor. An empty maximum has no such value and gives NaN.
    EXPECT_EQ(accumulate(accum::Id::Product, array({0, 1}, {})), array({}, {1}));
    EXPECT_EQ(accumulate(accum::Id::All, flags), array<bool>({}, {false}));
    EXPECT_EQ(accumulate(accum::Id::All, matrix), array<bool>({}, {true}));
    EXPECT_EQ(accumulate(accum::Id::Any, flags), array<bool>({}, {true}));
    EXPECT_EQ(accumulate(accum::Id::Max, gaps), array({}, {7}));
    EXPECT_EQ(accumulate(accum::Id::Min, gaps), array({}, {-1}));
    EXPECT_EQ(accumulate(accum::Id::Max, array({0, 1}, {})), array({}, {nan}));
    EXPECT_EQ(extremum(extrema::Id::Max, gaps), array<std::uint64_t>({}, {2}));
}

TEST(Arithmetic, ConvertsEveryValue)
{
    Constant const reals = array({1, 5}, {-1.75, 0, 2.75, 1e30, nan});
    // Int32 truncates towards zero, clamps 1e30 to the greatest value and turns NaN into 0.
    EXPECT_EQ(convert(reals, type::Id::Int32), array<int>({1, 5}, {-1, 0, 2, greatestInt, 0}));
    // Negative, huge and NaN values all become the greatest index, which the indexing test below
    // expects to be refused.
    EXPECT_EQ(convert(reals, type::Id::Index),
              array<std::uint64_t>({1, 5}, {greatestIndex, 0, 2, greatestIndex, greatestIndex}));
    EXPECT_EQ(convert(reals, type::Id::Logical), array<bool>({1, 5}, {true, false, true, true, true}));
    // Element type and size change together: one integer 2 becomes a 2 x 1 array of doubles.
    EXPECT_EQ(conform(c(2), Type::array({2, 1})), array({2, 1}, {2, 2}));
}

TEST(Arithmetic, BuildsArrays)
{
    Constant const column = array<int>({2, 1}, {7, 8});
    // The arguments are start, step and count, not an end value: three steps from 5 by -2 give 5,
    // 3, 1.
    EXPECT_EQ(colon(5, -2, 3), array<std::uint64_t>({3, 1}, {5, 3, 1}));
    EXPECT_EQ(eye({2, 3}), array({2, 3}, {1, 0, 0, 1, 0, 0}));
    // With a third dimension each page holds its own identity, here the column [1; 0] twice.
    EXPECT_EQ(eye({2, 1, 2}), array({2, 1, 2}, {1, 0, 1, 0}));
    // The dimension counts from zero, so 1 puts the arrays side by side. The integer column is
    // promoted to double to match the matrix.
    EXPECT_EQ(concatenate(Constants{column, matrix}, 1), array({2, 4}, {7, 8, 1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(concatenate(Constants{matrix, array({0, 3}, {}), array({1, 3}, {7, 8, 9})}, 0),
              array({3, 3}, {1, 4, 7, 2, 5, 8, 3, 6, 9}));
    // Joining scalars along dimension 2 creates that dimension, and Logical with Index meets in
    // Int32.
    EXPECT_EQ(concatenate(Constants{c(true), c(2UL)}, 2), array<int>({1, 1, 2}, {1, 2}));
    EXPECT_THROW(concatenate(Constants{column, matrix}, 0), qvf::MessageException);
    EXPECT_EQ(repmat(array({1, 2}, {1, 2}), {2, 2}), array({2, 4}, {1, 1, 2, 2, 1, 1, 2, 2}));
    EXPECT_EQ(repmat(column, {2, 1, 2}), array<int>({4, 1, 2}, {7, 8, 7, 8, 7, 8, 7, 8}));
    // ArraySize equality ignores trailing ones, so the kept rank has to be checked by its count.
    EXPECT_EQ(repmat(c(1.0), ArraySize::keepingRank({2, 1, 2, 1})).size().size(), 4);
    // The scalar branch spreads to the shape of the condition, and the integer branch becomes
    // double: false takes 0.5, true takes 8.
    EXPECT_EQ(select(array<bool>({2, 1}, {false, true}), column, c(0.5)), array({2, 1}, {0.5, 8}));
}

TEST(Arithmetic, IndexesColumnMajorFromZero)
{
    // In a matrix of two rows, row 1 and column 2 lie at offset 1 + 2 * 2 = 5, which holds 6.
    EXPECT_EQ(scalar_index(matrix, Constants{c(1), c(2.0)}), c(6.0));
    EXPECT_EQ(scalar_index(matrix, Constants{c(2UL)}), c(2.0));
    // Fewer subscripts than dimensions fold the last ones together: 2 x 1 x 3 is read as 2 x 3, so
    // (0, 2) is offset 4.
    EXPECT_EQ(scalar_index(matrix.reshaped({2, 1, 3}), Constants{c(0), c(2)}), c(3.0));
    EXPECT_EQ(scalar_index(c(4), Constants{c(0)}), c(4));
    // The result follows the order of the subscripts: rows 1, 0 of column 0 come first, then those
    // of column 2.
    EXPECT_EQ(array_index(matrix, Constants{colon(1, -1, 2), array({1, 2}, {0, 2})}),
              array({2, 2}, {4, 1, 6, 3}));
    EXPECT_EQ(array_index(matrix, Constants{c(1), colon(0, 1, 0)}), array({1, 0}, {}));
    // The elements are offsets into the whole matrix, and the result takes its shape from them.
    EXPECT_EQ(block_index(matrix, array({1, 2}, {5, 1})), array({1, 2}, {6, 4}));

    EXPECT_FALSE(index_error(matrix.size(), Constants{c(1), c(2)}));
    // A bad subscript does not throw: it yields NaN, and index_error reports it separately. The 2
    // is bad because it selects a row and there are just two.
    for (Constant const& bad : {c(2), c(-1), c(0.5), c(nan), c(greatestIndex)}) {
        EXPECT_EQ(scalar_index(matrix, Constants{bad, c(0)}), c(nan)) << bad;
        EXPECT_TRUE(index_error(matrix.size(), Constants{bad, c(0)})) << bad;
    }
}

TEST(Arithmetic, DomainErrorsAreWhereResultsAreNotFinite)
{
    for (op::Id const id : {Divide, Power, Sqrt, Log, Log10, Asin, Acos, Exp, Mod})
        for (double const x : {-2.0, -1.0, -0.5, 0.0, 0.5, 1.0, 2.0})
            for (double const y : {-1.0, -0.5, 0.0, 0.5, 2.0}) {
                // The suspect value stands second, behind a 1, so a check of the first element
                // alone would miss it. The 1 itself gives a non-finite result only on division by
                // zero, where x does too.
                Constants operands{array({2, 1}, {1, x})};
                if (op::arity(id) == op::Arity::Binary)
                    operands.push_back(c(y));
                EXPECT_EQ(domain_error(id, operands).has_value(),
                          !std::isfinite(operate(id, operands).real(1)))
                    << op::name(id) << " of " << x << ", " << y;
            }
    EXPECT_EQ(domain_error(Log10, Constants{c(0)})->text(), "The argument of log10 must be positive.");
}

TEST(ResolverEvalFcn, EvaluatesEachDistinctCallOnce)
{
    int calls = 0;
    ResolverEvalFcn const evaluate([&](FunctionName const&, Types const& types) {
        return ExternalFunctionInstance(types[0], [&](Constants const& x) { return ++calls, x[0]; });
    });
    FunctionName const same("same");
    // 1.0 and 1 are different Constants, so each needs a call of its own, while the repeated 1.0
    // must be answered from the first result.
    for (Constant const& x : {c(1.0), c(1), c(1.0)})
        EXPECT_EQ(evaluate(same, {x}), x);
    EXPECT_EQ(calls, 2);
    EXPECT_THROW(ResolverEvalFcn({})(same, {}), qvf::MessageException);
}

} // namespace
} // namespace lang::core::arithmetic
