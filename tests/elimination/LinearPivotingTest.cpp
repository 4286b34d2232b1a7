/*
 * Checks the sparse pivoting code against a slow and simple elimination written out here. Both get
 * the same block of coefficients, must choose the same pivots in the same order, and must arrive
 * at the same terms, constants and retained rows. Random blocks and ladders go through that
 * comparison, while small hand-made blocks fix single rules with numbers that can be followed on
 * paper. The last two tests cover refusal because of fill-in and the size of the scores.
 */
#include "mfxform/elimination/detail/LinearPivoting.hpp"

#include "mfxform/elimination/detail/PivotState.hpp"
#include "mfxform/platform/math/Tolerances.hpp"
#include "support/Matrices.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace mf::core::elimination {

// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of Pivot
// and not in the unnamed one below.
void PrintTo(Pivot const& pivot, std::ostream* out)
{
    *out << "element " << pivot.variable << " from row " << pivot.equation;
}

namespace {

using math::core::Flags;
using math::core::SparseMatrix;
using support::sparse_matrix;
using testing::ElementsAre;

// A block with coefficients in Jc only: no columns in Ju and Js, an empty column in Jt, and no
// flag set. Tests then change the one field that they are about.
LinearBlock plain_block(SparseMatrix const& Jc, std::size_t differentialCount = 0)
{
    std::size_t const m = Jc.m();
    Flags const none(m);
    return {differentialCount, Jc, {m, 0}, {m, 1}, {m, 0}, Flags(Jc.n()), none, none, none, none, none};
}

double remainder_of(std::size_t row)
{
    return static_cast<double>(row % 5) - 1;
}

/// Gauss-Jordan elimination that looks at every entry again for each pivot.
struct PlainElimination {
    using Column = std::map<int, double>;

    LinearBlock const& block;
    int const m = static_cast<int>(block.Jc.m());
    int const elements = static_cast<int>(block.Jc.n());
    // Indices run through Jc, Ju, the one column of Jt and Js. From here on, index firstRemainder
    // + j stands for the remainder of row j.
    int const firstRemainder = static_cast<int>(elements + block.Ju.n() + 1 + block.Js.n());
    Flags excludedEquation = Flags(m);
    // Everything starts excluded, and the constructor opens only the elements of Jc behind the
    // differential ones. Inputs, time and remainders can thus never become pivots.
    Flags excludedVariable = Flags(firstRemainder + m, true);
    std::map<int, Column> equations;
    // Maps an eliminated element to its solution with the sign turned. 2x - 4y + r = 0 is stored
    // for x as -2 at y and 0.5 at r, meaning x = 2y - 0.5r.
    std::map<int, Column> negatedSolutions;
    std::vector<Pivot> pivots;

    PlainElimination(LinearBlock const& given, bool extend) : block(given)
    {
        int const d = static_cast<int>(block.differentialCount);
        for (int i = d; i < elements; ++i)
            excludedVariable[i] = block.constrained[i];
        for (int j = 0; j < m; ++j) {
            // The 1 makes each row carry its own remainder along, so later row operations record
            // which remainders were combined and with what factor.
            equations[j][firstRemainder + j] = 1;
            excludedEquation[j] = j < d || block.nonlinear[j] || block.frequency[j] || block.complex[j] ||
                                  block.delay[j] || block.integral[j];
        }
        for (auto [j, i, v] : horzcat(horzcat(block.Jc, block.Ju), horzcat(block.Jt, block.Js)).elements()) {
            equations[j][i] = v;
            // Complex and delay rows exclude the variables in them as well as the rows themselves.
            excludedVariable[i] |= block.complex[j] || block.delay[j];
        }

        // First the whole-number pivots until none is left, then, if asked, those of any size.
        // Dependent rows are sorted out in between, on the already reduced rows.
        while (auto const pivot = findPivot(false))
            take(*pivot);
        if (!extend)
            return;
        excludeDependent();
        while (auto const pivot = findPivot(true))
            take(*pivot);
    }

    std::optional<Pivot> findPivot(bool extended) const
    {
        // count holds the number of rows an element occurs in, and marked tells whether one of
        // them is a nonlinear row behind the differential ones. Both are rebuilt for each pivot,
        // as eliminations change them.
        std::map<int, int> count, marked;
        for (auto const& [j, column] : equations) {
            for (auto const& [i, v] : column) {
                ++count[i];
                marked[i] |= std::cmp_greater_equal(j, block.differentialCount) && block.nonlinear[j];
            }
        }
        // NaN fails both tests: it is not equal to its floor, and its magnitude is not greater
        // than zero. A plain v != 0 would let it through in the extended phase.
        auto const admissible = [&](int i, double v) {
            return !excludedVariable[i] && (extended ? std::abs(v) > 0 : v != 0 && v == std::floor(v));
        };

        std::optional<Pivot> best;
        double bestWeight = -1;
        long bestScore = 0;
        for (auto const& [j, column] : equations) {
            // True if the row offers a candidate that occurs in no nonlinear row; marked
            // candidates of that row then get weight 0 instead of 1.
            bool const hasClean = std::ranges::any_of(
                column, [&](auto const& e) { return !marked[e.first] && admissible(e.first, e.second); });
            for (auto const& [i, v] : column) {
                double const weight = extended ? std::abs(v) : !(marked[i] && hasClean);
                // The product of the other rows with this element and the other entries in this
                // row, which bounds the new entries that the pivot can cause. The remainder counts
                // as an entry.
                long const score = (count[i] - 1) * (std::ssize(column) - 1);
                // Greater weight wins, then the smaller score. A full tie keeps the first one
                // found, that is the lowest row and in it the lowest element, which makes the
                // expected order of pivots unique.
                if (!excludedEquation[j] && admissible(i, v) &&
                    (weight > bestWeight || (weight == bestWeight && score < bestScore)))
                    std::tie(best, bestWeight, bestScore) = std::tuple{Pivot{i, j}, weight, score};
            }
        }
        return best;
    }

    void take(Pivot pivot)
    {
        // The pivot row leaves the equations first, so the loop over them below does not subtract
        // it from itself.
        Column const pivotColumn = equations.extract(pivot.equation).mapped();
        double const v = pivotColumn.at(pivot.variable);
        // Subtracts the multiple of the pivot row that cancels the pivot variable. Entries that
        // become zero are dropped, except in excluded rows, where they stay and keep counting in
        // later scores.
        auto const update = [&](Column& column, bool keepZeros) {
            if (column.contains(pivot.variable) && (keepZeros || column[pivot.variable] != 0)) {
                // The factor is copied because the loop overwrites that very entry.
                double const f = column[pivot.variable];
                for (auto const& [i, value] : pivotColumn)
                    column[i] -= (value * f) / v;
            }
            std::erase_if(column, [&](auto const& e) {
                return e.first == pivot.variable || (e.second == 0 && !keepZeros);
            });
        };
        for (auto& [j, column] : equations)
            update(column, excludedEquation[j]);
        // Earlier solutions may contain the new pivot variable. Substituting at once keeps every
        // solution free of eliminated variables.
        for (auto& [i, column] : negatedSolutions)
            update(column, false);
        Column& solution = negatedSolutions[pivot.variable];
        for (auto const& [i, value] : pivotColumn)
            if (i != pivot.variable && value != 0)
                solution[i] = value / v;
        pivots.push_back(pivot);
    }

    // Bars rows that depend linearly on others, because rounding could leave them a tiny nonzero
    // entry that looks like a pivot. Rows become columns of the tested matrix, and dependent[k]
    // refers to allowed[k], not to row k.
    void excludeDependent()
    {
        std::vector<int> allowed;
        std::vector<SparseMatrix::Element> entries;
        for (auto const& [j, column] : equations) {
            if (excludedEquation[j])
                continue;
            for (auto const& [i, v] : column)
                if (!excludedVariable[i])
                    entries.push_back({static_cast<std::size_t>(i), allowed.size(), v});
            allowed.push_back(j);
        }
        Flags const dependent =
            SparseMatrix(elements, allowed.size(), entries).depcolFlags(128 * qvf_get_eps());
        for (std::size_t k = 0; k < allowed.size(); ++k)
            excludedEquation[allowed[k]] = dependent[k];
    }

    LinearBlockElimination result() const
    {
        LinearBlockElimination out{Flags(elements), Flags(m), {}, std::vector<double>(elements)};
        for (auto const& [j, column] : equations)
            out.retainedRows[j] = true;
        Flags isTerm(firstRemainder, true);
        std::vector<SparseMatrix::Element> terms;
        for (std::size_t e = 0; e < block.Jc.n(); ++e) {
            isTerm[e] = out.retainedElements[e] = !negatedSolutions.contains(e);
            // A retained element is treated as its own solution with -1, so the sign change below
            // gives it the term 1.
            for (auto const& [i, v] : isTerm[e] ? Column{{e, -1}} : negatedSolutions.at(e)) {
                if (i < firstRemainder)
                    terms.push_back({static_cast<std::size_t>(i), e, -v});
                else
                    out.constants[e] -= v * remainder_of(i - firstRemainder);
            }
        }
        // Drops the rows of eliminated elements, so the terms are indexed by retained elements
        // first, then inputs, time and the rest.
        out.terms = SparseMatrix(firstRemainder, elements, terms).submatrix(isTerm, std::nullopt);
        return out;
    }
};

// Estimates the cost as entries times rows, before and after putting the solutions into the
// retained rows. The product is structural, so cancellation does not count, and an equal cost is
// still accepted.
bool is_denser(SparseMatrix const& Jc, LinearBlockElimination const& left, SparseMatrix const& terms)
{
    auto const Tc = terms.section(0, std::ranges::count(left.retainedElements, true), 0, Jc.n()).transpose();
    auto const reduced = Jc.submatrix(left.retainedRows, std::nullopt).structuralProduct(Tc);
    return reduced.nnz() * reduced.m() > Jc.nnz() * Jc.m();
}

void expect_same_as_plain_elimination(LinearBlock const& block, bool extend)
{
    PlainElimination const plain(block, extend);
    // Stops here on a difference, since all further results follow from the pivots.
    ASSERT_EQ(take_pivots(block, extend).pivots, plain.pivots);

    auto const expected = plain.result();
    auto const actual = eliminateLinearBlock(block, extend, [&](std::size_t row) {
        EXPECT_FALSE(expected.retainedRows[row]) << "a retained row's remainder need not be a number";
        return remainder_of(row);
    });
    // No result is allowed exactly when the reduced block would be denser.
    ASSERT_EQ(!actual, is_denser(block.Jc, expected, actual ? actual->terms : expected.terms));
    if (!actual)
        return;
    EXPECT_EQ(actual->retainedElements, expected.retainedElements);
    EXPECT_EQ(actual->retainedRows, expected.retainedRows);
    // Scaled by the largest term, because rounding errors grow with the coefficients.
    double const tolerance = 1e-9 * (1 + support::largest(expected.terms));
    EXPECT_LE(support::largest(actual->terms - expected.terms), tolerance);
    EXPECT_THAT(actual->constants, testing::Pointwise(testing::DoubleNear(tolerance), expected.constants));
}

// Draws sizes from zero up, so empty blocks occur too. Most values are 1 or -1, which makes ties
// frequent; the fractions and the zero reach the tests for admissible pivots.
LinearBlock random_block(std::mt19937& random)
{
    std::size_t const m = random() % 26;
    std::size_t const n = random() % 26;
    std::vector<double> const values{1, 1, 1, -1, -1, -1, 2, -3, 0.5, 2.5, 0};
    auto const flags = [&](std::size_t size, double share) {
        Flags result(size);
        std::ranges::generate(result, [&] { return std::bernoulli_distribution{share}(random); });
        return result;
    };

    // Up to two long columns and two long rows, as a ground node makes them.
    auto const sparse = support::random_matrix(random, m, n, 0.05 + 0.03 * (random() % 5), values);
    auto const wide = horzcat(sparse, support::random_matrix(random, m, random() % 3, 0.8, values));
    auto const tall =
        horzcat(wide.transpose(), support::random_matrix(random, wide.n(), random() % 3, 0.8, values));
    auto const Jc = support::shuffled(tall.transpose());

    // Bounded by both sizes, so that the differential elements and rows exist. A braced list is
    // evaluated from left to right, which fixes the order of the draws for a seed.
    return {std::min<std::size_t>({random() % 4, m, n}),
            Jc,
            support::random_matrix(random, Jc.m(), 2, 0.1, values),
            support::random_matrix(random, Jc.m(), 1, 0.1, values),
            support::random_matrix(random, Jc.m(), 2, 0.1, values),
            flags(Jc.n(), 0.1),
            flags(Jc.m(), 0.1 * (random() % 3)),
            flags(Jc.m(), 0.02),
            flags(Jc.m(), 0.01),
            flags(Jc.m(), 0.01),
            flags(Jc.m(), 0.02)};
}

TEST(LinearPivoting, AgreesWithPlainEliminationOnRandomBlocks)
{
    // Stops at the first failing seed, which the trace names together with the matrix. Odd seeds
    // include the extended phase.
    for (unsigned seed = 0; seed < 1500 && !HasFailure(); ++seed) {
        std::mt19937 random{seed};
        LinearBlock const block = random_block(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + testing::PrintToString(block.Jc));
        expect_same_as_plain_elimination(block, seed % 2);
    }
}

TEST(LinearPivoting, LeavesOnlyTheStatesOfALadder)
{
    std::size_t const sections = 15;
    auto const ladder = support::ladder_matrix(sections);
    for (auto const& Jc : {ladder, support::shuffled(ladder, sections)}) {
        LinearBlock const block = plain_block(Jc, sections);
        expect_same_as_plain_elimination(block, true);
        auto const left = eliminateLinearBlock(block, true, remainder_of);
        EXPECT_EQ(std::ranges::count(left.value().retainedElements, true), sections);
    }
}

TEST(LinearPivoting, ExpressesAnElementByTheRestOfItsRow)
{
    // 2x - 4y + 6u + 10 = 0, and y must stay.
    LinearBlock block = plain_block(sparse_matrix({{2, -4}}));
    block.Ju = sparse_matrix({{6}});
    block.constrained = {false, true};

    auto const left = eliminateLinearBlock(block, false, [](std::size_t) { return 10.0; }).value();

    EXPECT_THAT(left.retainedElements, ElementsAre(false, true));
    EXPECT_THAT(left.retainedRows, ElementsAre(false));
    // The columns are x and y, the rows the retained y, then u and time. The first column reads x
    // = 2y - 3u, and the constant -5 below is -10 / 2.
    EXPECT_EQ(left.terms, sparse_matrix({{2, 1}, {-3, 0}, {0, 0}}));
    EXPECT_THAT(left.constants, ElementsAre(-5, 0));
}

TEST(LinearPivoting, ChoosesByPhase)
{
    struct Case {
        char const* fact;
        SparseMatrix Jc;
        Flags nonlinear;
        bool extend;
        std::vector<Pivot> pivots;
    };
    // In the fourth case element 0 would score 1 * 2 = 2 and element 1 scores 2 * 2 = 4. Element 1
    // still wins, because element 0 occurs in the nonlinear row 1. In the last case row 1 is three
    // times row 0, so the larger 2.1 is passed over for 0.7.
    Case const cases[] = {
        {"a fraction is not strict", sparse_matrix({{2.5}}), {0}, false, {}},
        {"the largest goes first", sparse_matrix({{0.5, -2.5}}), {0}, true, {{1, 0}}},
        {"NaN is no pivot", sparse_matrix({{NAN}}), {0}, true, {}},
        {"a nonlinear element stays",
         sparse_matrix({{1, 1}, {1, 0}, {0, .5}, {0, .5}}),
         {0, 1, 0, 0},
         false,
         {{1, 0}}},
        {"a dependent row stays", sparse_matrix({{0.1, 0.7}, {0.3, 2.1}}), {0, 0}, true, {{1, 0}}},
    };
    for (auto const& [fact, Jc, nonlinear, extend, pivots] : cases) {
        LinearBlock block = plain_block(Jc);
        block.nonlinear = nonlinear;
        EXPECT_EQ(take_pivots(block, extend).pivots, pivots) << fact;
    }
}

TEST(LinearPivoting, RefusesToSpreadALongSumOverManyRows)
{
    // Element 0 is the sum of all the others, which stay, and occurs in every nonlinear row.
    std::size_t const size = 8;
    std::vector<SparseMatrix::Element> entries;
    for (std::size_t k = 1; k < size; ++k)
        entries.insert(entries.end(), {{0, k, 1}, {k, 0, 1}});
    entries.push_back({0, 0, -1});
    LinearBlock block = plain_block({size, size, entries});
    // The same pattern serves elements and rows: only element 0 may go, and only row 0 may define
    // it.
    block.constrained = block.nonlinear = {0, 1, 1, 1, 1, 1, 1, 1};

    // Before, there are 15 entries in 8 rows, a cost of 120. Afterwards each of 7 rows would hold
    // 7 entries, which costs 49 * 7 = 343.
    EXPECT_FALSE(eliminateLinearBlock(block, false, remainder_of));
}

TEST(LinearPivoting, ComparesScoresBeyond32Bits)
{
    // Element 0 from row 0 scores 47,000 squared, and must wait for element 1 from row 1, which scores 2.
    std::size_t const size = 47'002;
    std::vector<SparseMatrix::Element> entries{{0, 0, 1}, {1, 1, 1}, {0, 1, 0.5}};
    for (std::size_t k = 2; k < size; ++k)
        entries.insert(entries.end(), {{0, k, 0.5}, {k, 0, 0.5}});
    // That leaves no whole coefficient, so the costly pivot is never taken.
    entries.push_back({1, 0, 0.5});

    // The costly score is 47,001 * 47,002 = 2,209,141,002, above the 32-bit limit of
    // 2,147,483,647; wrapped to a negative number it would win. Taking element 1 first turns the 1
    // in row 0 into 1 - 0.5 * 0.5 = 0.75.
    EXPECT_THAT(take_pivots(plain_block({size, size, entries}), false).pivots, ElementsAre(Pivot{1, 1}));
}

} // namespace
} // namespace mf::core::elimination
