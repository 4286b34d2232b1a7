/*
 * Tests sparse matrices from assembly and arithmetic up to block triangular form, dependent
 * columns and factorisation. Most algorithms run over the same stream of small random integer
 * matrices, whose true rank exact_dependents finds by modular elimination and so without rounding.
 * That result then decides which columns, factors or solutions the floating-point code must find,
 * also after badly uneven scaling. Further cases with chosen numbers fix where rounding ends and a
 * real value begins.
 */
#include "mfxform/platform/math/SparseMatrix.hpp"

#include "support/Matrices.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

namespace math::core {
namespace {

using namespace support;
using testing::ElementsAre;
using Elements = std::vector<SparseMatrix::Element>;

/// Matrices of every shape up to 24 x 24, the empty ones too, from nearly empty to full.
void for_random_matrices(auto check)
{
    for (unsigned seed = 0; seed < 600; ++seed) {
        std::mt19937 random{seed};
        // Every third seed stays below 4 x 4, so that empty and tiny shapes come up often.
        std::size_t const limit = seed % 3 ? 25 : 4;
        std::size_t const rows = random() % limit;
        // Odd seeds give square matrices; otherwise regular ones would be rare. The small integer
        // values keep sums and products exact in double.
        std::size_t const columns = seed % 2 ? rows : random() % limit;
        auto const a =
            random_matrix(random, rows, columns, 0.05 + 0.1 * (random() % 8), {-2, -1, 0, 1, 1, 3});
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + testing::PrintToString(a));
        check(a, random);
    }
}

/// The dependent columns of an integer matrix, found without rounding, modulo a prime.
Flags exact_dependents(SparseMatrix const& a)
{
    // Residues stay below 2^31 in size, so each product is below 2^62 and the difference of two
    // still fits in 64 bits.
    constexpr std::int64_t prime = 2'147'483'647;
    std::vector<std::vector<std::int64_t>> rows(a.m(), std::vector<std::int64_t>(a.n()));
    for (auto const& [i, j, value] : a.elements())
        rows[i][j] = static_cast<std::int64_t>(value);

    Flags result(a.n(), true);
    for (std::size_t j = 0; j < a.n(); ++j) {
        // No row swaps are needed: earlier pivot rows have been reduced to zero and cannot be
        // found again. If no row has an entry left, the column depends on those to its left.
        auto const found = std::ranges::find_if(rows, [&](auto const& row) { return row[j] != 0; });
        if (found == rows.end())
            continue;
        result[j] = false;
        // A copy is needed, because the pivot row is among the rows changed below and eliminates
        // itself.
        auto const pivot = *found;
        // k runs down to j because row[j] is a factor in each step and so has to change last.
        for (auto& row : rows)
            for (std::size_t k = a.n(); k-- > j;)
                row[k] = (row[k] * pivot[j] - pivot[k] * row[j]) % prime;
    }
    return result;
}

SparseMatrix random_scaling(std::mt19937& random, std::size_t size)
{
    auto result = SparseMatrix::identity(size);
    // The diagonal factors lie between 1e-4 and 1e4. Multiplied from the left they scale rows,
    // from the right columns; being nonzero, they leave the set of dependent columns as it was.
    for (double& value : result.values())
        value = std::pow(10.0, std::uniform_real_distribution{-4.0, 4.0}(random));
    return result;
}

void expect_null_basis(SparseMatrix const& a, Flags const& dependent)
{
    // Column j of the result holds the weights of a combination of columns that vanishes, and is
    // empty where column j is independent.
    SparseMatrix const null = a.depcols();
    EXPECT_EQ(a.depcolFlags(), dependent);
    ASSERT_EQ(null.nonzeroCols(), dependent);
    // Each dependent column has weight 1 in its own combination and none in the others, which
    // makes the basis unique.
    EXPECT_EQ(null.submatrix(dependent, dependent),
              SparseMatrix::identity(std::ranges::count(dependent, true)));
    // A combination may use only columns to the left of its own, which is what makes the leftmost
    // columns the independent ones.
    EXPECT_TRUE(std::ranges::all_of(null.elements(), [](auto const& e) { return e.row <= e.column; }));
    // The residual is measured against the product of absolute values, the size of the terms
    // before they cancel.
    EXPECT_LE(largest(a * null), 1e-10 * largest(a.abs() * null.abs()));
}

TEST(SparseMatrix, SortsAndAddsUpItsElementsAndKeepsZerosUntilSqueezed)
{
    // Position (2, 0) is given twice and sums to 3. The zero at (1, 2) is stored, yet it does not
    // count as nonzero in the queries below.
    SparseMatrix a(3, 3, {{2, 0, 1}, {1, 2, 0}, {0, 0, 4}, {2, 0, 2}});
    EXPECT_EQ(a.elements(), (Elements{{0, 0, 4}, {2, 0, 3}, {1, 2, 0}}));
    EXPECT_THAT(a.dense(), ElementsAre(4, 0, 3, 0, 0, 0, 0, 0, 0));
    EXPECT_THAT(a.nonzeroCols(), ElementsAre(1, 0, 0));
    EXPECT_THAT(a.nonzeroRows(), ElementsAre(1, 0, 1));
    EXPECT_TRUE(a.section(0, 3, 1, 3).isZero());
    EXPECT_FALSE(a.isZero());
    a.squeeze();
    EXPECT_EQ(a.elements(), (Elements{{0, 0, 4}, {2, 0, 3}}));
}

TEST(SparseMatrix, Rearranges)
{
    auto const a = sparse_matrix({{1, 0, 2}, {0, 3, 4}, {5, 6, 0}});
    EXPECT_EQ(a.section(1, 3, 0, 2), sparse_matrix({{0, 3}, {5, 6}}));
    EXPECT_EQ(a.section(1, 1, 0, 2), SparseMatrix(0, 2));
    // Any nonzero flag selects, so the 2 does not reorder anything, whereas subsref takes indices
    // and can repeat and reverse them.
    EXPECT_EQ(a.submatrix(Flags{2, 0, 1}, std::nullopt), sparse_matrix({{1, 0, 2}, {5, 6, 0}}));
    EXPECT_EQ(a.submatrix(std::nullopt, Flags{0, 0, 1}), sparse_matrix({{2}, {4}, {0}}));
    EXPECT_EQ(a.subsref(std::vector<std::size_t>{2, 0, 2}, std::vector<std::size_t>{1, 0}),
              sparse_matrix({{6, 5}, {0, 1}, {6, 5}}));
    EXPECT_EQ(horzcat(a.section(0, 3, 0, 1), a.section(0, 3, 1, 3)), a);
    EXPECT_EQ(SparseMatrix{}.transpose(), SparseMatrix{});
}

TEST(SparseMatrix, RefusesWhatDoesNotFit)
{
    SparseMatrix const a(2, 3);
    EXPECT_THROW(SparseMatrix(2, 3, Elements{{2, 0, 1}}), std::out_of_range);
    EXPECT_THROW(a.section(0, 3, 0, 1), std::out_of_range);
    EXPECT_THROW(a.submatrix(Flags{1}, std::nullopt), std::invalid_argument);
    EXPECT_THROW(a * a, std::invalid_argument);
    EXPECT_THROW(a + a.transpose(), std::invalid_argument);
    EXPECT_THROW(horzcat(a, a.transpose()), std::invalid_argument);
    EXPECT_THROW(SparseMatrix(std::size_t{1} << 31, 1), std::length_error);
}

TEST(SparseMatrix, ArithmeticAgreesWithDenseArithmetic)
{
    for_random_matrices([](SparseMatrix const& a, std::mt19937& random) {
        auto const b = random_matrix(random, a.m(), a.n(), 0.3, {-1, 1, 2});
        auto const sum = a + b, difference = a - b, product = a * b.transpose();
        std::vector<double> expected(a.m() * a.m());
        for (auto const& [i, j, value] : a.elements()) {
            EXPECT_EQ(sum(i, j), value + b(i, j));
            EXPECT_EQ(difference(i, j), value - b(i, j));
            // Entry (i, k) of a times b transposed sums a(i, j) * b(k, j) over j, so column j of b
            // supplies all the partners of one element of a.
            for (auto const [k, factor] : b.column(j))
                expected[i + k * a.m()] += value * factor;
        }
        EXPECT_EQ(product, SparseMatrix::fromDense(a.m(), a.m(), expected));
    });
}

TEST(SparseMatrix, DropsWhatCancelsButNotWhatIsSmall)
{
    auto const row = sparse_matrix({{0.1, 0.2, -0.3}}), ones = sparse_matrix({{1}, {1}, {1}});
    // In doubles 0.1 + 0.2 - 0.3 leaves about 5.6e-17, which must be dropped as rounding. The
    // structural product keeps the position whatever its value.
    EXPECT_EQ((row * ones).nnz(), 0);
    EXPECT_EQ(row.structuralProduct(ones).nnz(), 1);
    EXPECT_EQ((row + -row).nnz(), 3);
    // The first entry is a rounding remainder and becomes 0. The second is far smaller but
    // cancelled nothing, so it must survive.
    EXPECT_EQ(sparse_matrix({{0.1 + 0.2, 1e-30, INFINITY}}) - sparse_matrix({{0.3, 0, 1}}),
              sparse_matrix({{0, 1e-30, INFINITY}}));
}

TEST(Dmperm, GivesABlockUpperTriangularFormAndTheStructuralRank)
{
    EXPECT_THAT(SparseMatrix{}.dmperm().r, ElementsAre(0));
    EXPECT_THAT(SparseMatrix{}.dmperm().s, ElementsAre(0));
    // Row 2 with column 2 forms a block of one, and rows 0 and 1 with columns 0 and 1 are coupled
    // in a block of two, hence the bounds 0, 1, 3.
    EXPECT_THAT(sparse_matrix({{1, 1, 0}, {1, 1, 0}, {1, 0, 1}}).dmperm().r, ElementsAre(0, 1, 3));

    for_random_matrices([](SparseMatrix a, std::mt19937& random) {
        auto const d = a.dmperm();
        // New values after the decomposition show that the form rests on positions alone. Random
        // ones also make accidental cancellation unlikely, so the exact rank can stand for the
        // structural rank.
        for (double& value : a.values())
            value = 1 + random() % 1'000'000;
        auto const permuted = a.subsref(d.p, d.q);

        EXPECT_EQ(std::set(d.p.begin(), d.p.end()).size(), a.m());
        EXPECT_EQ(std::set(d.q.begin(), d.q.end()).size(), a.n());
        EXPECT_EQ(d.r.back(), a.m());
        EXPECT_EQ(d.s.back(), a.n());
        for (std::size_t b = 0; b < d.blockCount(); ++b)
            EXPECT_EQ(permuted.section(d.r[b + 1], a.m(), d.s[b], d.s[b + 1]).nnz(), 0);
        EXPECT_EQ(d.structuralRank(), std::ranges::count(exact_dependents(a), false));
        // The matched entries lie on the diagonal that ends in the last column. For 2 x 3 with
        // rank 2 these are (0, 1) and (1, 2).
        for (std::size_t k = 0; k < d.structuralRank(); ++k)
            EXPECT_NE(permuted(k, a.n() - d.structuralRank() + k), 0.0);
    });
}

TEST(Depcols, KeepsTheLeftmostIndependentColumnsAtAnyScale)
{
    for_random_matrices([](SparseMatrix const& a, std::mt19937& random) {
        // The product has 20 columns but no more rank than a, which makes dependent columns
        // plentiful while the values stay integers.
        auto const lowRank = a * random_matrix(random, a.n(), 20, 0.15, {-1, 1, 2});
        for (auto const& x : {a, lowRank}) {
            auto const dependent = exact_dependents(x);
            expect_null_basis(x, dependent);
            auto const scaled = random_scaling(random, x.m()) * x;
            expect_null_basis(scaled, dependent);
            EXPECT_EQ(scaled.depcols().nnz(), x.depcols().nnz()) << "a weight at rounding level is stored";
            expect_null_basis(x * random_scaling(random, x.n()), dependent);
        }
    });
}

TEST(Depcols, JudgesSmallValuesByTheToleranceAndSurvivesNaN)
{
    struct Case {
        SparseMatrix x;
        double tolerance;
        Flags dependent;
    };
    // With tolerance 0 just rounding is forgiven: a difference of 1e-12 counts, but {0.3, 2.1} is
    // three times {0.1, 0.7}. With 1e-6, the 1e-7 is dropped although nothing exceeds 1e-5, and
    // 1e-5 is kept there but dropped beside 1e3. NaN and infinity make their own columns
    // independent without hiding that 2 is twice 1.
    Case const cases[] = {
        {sparse_matrix({{1e-20, 0}, {0, 1}}), 0, {0, 0}},
        {sparse_matrix({{1, 1}, {1, 1 + 1e-12}}), 0, {0, 0}},
        {sparse_matrix({{0.1, 0.3}, {0.7, 2.1}}), 0, {0, 1}},
        {sparse_matrix({{1e-7, 0}, {0, 1e-5}}), 1e-6, {1, 0}},
        {sparse_matrix({{1e3, 0}, {0, 1e-5}}), 1e-6, {0, 1}},
        {sparse_matrix({{1, 1}, {1, 1 + 1e-7}}), 1e-6, {0, 1}},
        {sparse_matrix({{NAN, 0, 0, 0}, {0, 1, 2, 0}, {0, 0, 0, INFINITY}}), 1e-6, {0, 0, 1, 0}},
    };
    for (auto const& [x, tolerance, dependent] : cases) {
        EXPECT_EQ(x.depcolFlags(tolerance), dependent) << testing::PrintToString(x);
        EXPECT_EQ(x.depcols(tolerance).nonzeroCols(), dependent) << testing::PrintToString(x);
    }

    for_random_matrices([](SparseMatrix const& a, std::mt19937& random) {
        // With such values no exact answer is at hand, so the test asks only that both functions
        // agree on the dependent columns.
        auto const x = a + random_matrix(random, a.m(), a.n(), 0.03, {NAN, INFINITY, 1e300, 1e-300});
        EXPECT_EQ(x.depcols().nonzeroCols(), x.depcolFlags());
    });
}

TEST(Depcols, FindsTheFloatingPotentialOfALongLadder)
{
    // Without the equation that fixes the ground, all potentials can move together.
    std::size_t const sections = 500;
    auto const grounded = ladder_matrix(sections, 0.3);
    Flags rows(grounded.m(), true);
    rows[sections] = false;
    auto const floating = grounded.submatrix(rows, std::nullopt);

    for (auto const& x : {floating, shuffled(floating)}) {
        auto const null = x.depcols();
        // The single null vector gives the same weight to all potentials, and that weight is 1
        // because the dependent column's own is. The shuffled matrix must not gain or lose
        // entries.
        EXPECT_EQ(null.nnz(), 4 * sections + 3);
        EXPECT_THAT(null.values(), testing::Each(testing::DoubleNear(1.0, 1e-9)));
        EXPECT_EQ(null.elements().back().row, null.elements().back().column);
    }
}

TEST(Factors, ExistExactlyForRegularMatricesAndReproduceThem)
{
    for_random_matrices([](SparseMatrix const& a, std::mt19937& random) {
        bool const regular = a.m() == a.n() && exact_dependents(a) == Flags(a.n(), false);
        Flags wanted(a.n());
        std::ranges::generate(wanted, [&] { return random() % 2; });
        auto const b = random_matrix(random, a.m(), 3, 0.3, {1, 0.7});
        auto const lu = a.lu();
        auto const inverse = a.inverse(), rows = a.inverseRows(wanted), x = a.solve(b);
        // The four routes judge singularity alike: each returns a result exactly when the matrix
        // is square with independent columns. A 0 x 0 matrix counts as regular.
        ASSERT_THAT((std::vector{!!lu, !!inverse, !!rows, !!x}), testing::Each(regular));
        if (!regular)
            return;

        EXPECT_LT(largest(a * *inverse - SparseMatrix::identity(a.m())), 1e-9);
        EXPECT_LT(largest(*rows - inverse->submatrix(wanted, std::nullopt)), 1e-9);
        EXPECT_LT(largest(a * *x - b), 1e-9);

        std::vector<std::size_t> const perm(lu->perm.begin(), lu->perm.end());
        std::vector<std::size_t> all(a.n());
        std::iota(all.begin(), all.end(), 0);
        // perm gives, for each row of a, its row in L * U, so indexing the product by it restores
        // the order of a.
        EXPECT_LT(largest((lu->L * lu->U).subsref(perm, all) - a), 1e-9);
        for (std::size_t const j : all) {
            // Each column of L starts on its diagonal with 1 and each column of U ends on its own,
            // so the factors are triangular without stored entries on the wrong side.
            EXPECT_EQ(lu->L.column(j).rows.front(), j);
            EXPECT_EQ(lu->L(j, j), 1.0);
            EXPECT_EQ(lu->U.column(j).rows.back(), j);
        }
    });
}

TEST(Factors, KeepASubnormalValueButNotWhatCancelsAmongSubnormals)
{
    // The last unknown is c - a - b: nothing at every scale, but for rounding, which below the normal
    // range is a fixed amount.
    auto const a = sparse_matrix({{1, 0, 0}, {0, 1, 0}, {1, 1, 1}});
    // 8.61 - 1.23 - 7.38 is zero, so the third unknown must not be stored at either scale.
    for (auto const& b : {sparse_matrix({{1.23e-11}, {7.38e-11}, {8.61e-11}}),
                          sparse_matrix({{1.23e-311}, {7.38e-311}, {8.61e-311}})}) {
        auto const x = a.solve(b);
        ASSERT_TRUE(x);
        EXPECT_EQ(x->nnz(), 2) << testing::PrintToString(*x);
    }
    // The same size of value is a true result here, as nothing was subtracted, so a fixed cut-off
    // for tiny numbers would be wrong.
    EXPECT_EQ(a.solve(sparse_matrix({{0}, {0}, {1e-310}})), sparse_matrix({{0}, {0}, {1e-310}}));
}

TEST(Factors, SingularityIsRelativeToScale)
{
    EXPECT_EQ(sparse_matrix({{1e-12, 0}, {0, 1}}).inverse(), sparse_matrix({{1e12, 0}, {0, 1}}));
    EXPECT_TRUE(sparse_matrix({{1e-30, 0}, {0, 1}}).lu());
    // The rows are evenly spaced, so the first plus the third is twice the second. Rounding may
    // leave a tiny last pivot, which must still count as zero.
    for (auto const& a :
         {sparse_matrix({{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, {0.7, 0.8, 0.9}}), sparse_matrix({{NAN}})}) {
        EXPECT_FALSE(a.inverse());
        EXPECT_FALSE(a.lu());
    }
}

} // namespace
} // namespace math::core
