/*
 * Turns the pivots taken from a linear block into explicit formulas for its continuous elements.
 * The pivot sequence gives each solved element as a combination of variables, some of which later
 * pivots solve in turn; back substitution replaces those until only retained elements, inputs,
 * time and subsystem values are left. The elements that the retained rows need are resolved first,
 * to measure the fill, and the elimination is given up there if it is too large. Otherwise the
 * same object resolves the rest, and the constant parts follow in a separate pass over plain
 * numbers.
 */
#include "mfxform/elimination/detail/LinearPivoting.hpp"

#include "mfxform/elimination/detail/PivotState.hpp"
#include "mfxform/platform/math/Accumulator.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace mf::core::elimination {
namespace {

using math::core::Flags;
using math::core::SparseMatrix;

// Must come before the pivots are taken, since that step indexes the flags by the rows and columns
// of `Jc`. The column counts of `Ju` and `Js` are left free.
void check_sizes(LinearBlock const& block)
{
    auto const rowCounts = {block.Ju.m(),           block.Jt.m(),           block.Js.m(),
                            block.nonlinear.size(), block.frequency.size(), block.complex.size(),
                            block.delay.size(),     block.integral.size()};
    if (!std::ranges::all_of(rowCounts, [&](std::size_t count) { return count == block.Jc.m(); }) ||
        block.constrained.size() != block.Jc.n() || block.Jt.n() != 1)
        throw std::invalid_argument("The parts of a linear block differ in size.");
}

/// Expresses continuous elements by what is retained. A solution holds only variables of later pivots,
/// so one pass from the last pivot to the first resolves them all.
class BackSubstitution {
public:
    BackSubstitution(PivotSequence const& sequence, Flags const& retainedElements, std::size_t rowCount)
        : mSequence(sequence),
          mElementCount(retainedElements.size()),
          mFirstRemainder(sequence.solutions.m() - rowCount),
          mColumnOf(mElementCount, unresolved),
          mResolved(mFirstRemainder - sequence.pivots.size(), 0),
          mSum(mResolved.m())
    {
        // A retained element stands for itself: its column is a single 1 in the row of its rank
        // among the retained ones. If elements 0, 2 and 3 of five stay, element 3 gets its 1 in
        // row 2.
        for (std::size_t element = 0; element < mElementCount; ++element) {
            if (retainedElements[element]) {
                mSum.add(static_cast<int>(mResolved.n()), 1.0);
                store(element);
            }
        }
    }

    /// Works out the terms of the flagged elements, and of those that they need.
    void resolve(Flags wanted)
    {
        // Runs forward, against the order of the solving below: a solution names only elements
        // that are retained or solved later, so one pass also marks what is needed indirectly.
        auto const& pivots = mSequence.pivots;
        for (std::size_t p = 0; p < pivots.size(); ++p)
            if (wanted[pivots[p].variable])
                for (auto const [variable, coefficient] : mSequence.solutions.column(p))
                    if (variable < mElementCount)
                        wanted[variable] = true;

        for (std::size_t p = pivots.size(); p-- > 0;) {
            std::size_t const element = pivots[p].variable;
            // What an earlier call resolved is kept, so a second call adds only the missing
            // columns.
            if (!wanted[element] || mColumnOf[element] != unresolved)
                continue;
            for (auto const [variable, coefficient] : mSequence.solutions.column(p)) {
                // Solved elements have no row among the terms, so whatever follows the elements
                // moves up by the number of pivots. With five elements and two pivots, variable 5
                // lands in row 3. Variables from `mFirstRemainder` on are left to `constants`.
                if (variable < mElementCount)
                    for (auto const [term, value] : termsOf(variable))
                        mSum.add(static_cast<int>(term), coefficient * value);
                else if (variable < mFirstRemainder)
                    mSum.add(static_cast<int>(variable - pivots.size()), coefficient);
            }
            store(element);
        }
    }

    // The element must be retained or already resolved; otherwise its column number is still the
    // `unresolved` mark.
    SparseMatrix::Column termsOf(std::size_t element) const { return mResolved.column(mColumnOf[element]); }

    SparseMatrix allTerms()
    {
        resolve(Flags(mElementCount, true));
        // `mResolved` holds its columns in the order in which they were resolved, so they are
        // copied into element order here.
        SparseMatrix terms(mResolved.m(), 0, mResolved.nnz());
        for (std::size_t element = 0; element < mElementCount; ++element)
            terms.appendColumn(termsOf(element).rows, termsOf(element).values);
        return terms;
    }

    /// The remainders go through as numbers: as a matrix, their coefficients are dense along every chain.
    std::vector<double> constants(std::vector<double> const& remainders) const
    {
        // One value for each variable, zero for all but the remainders. With the solutions x0 = 2
        // * x1 - r0 and x1 = -r1, and remainders 3 and 4, x1 becomes -4 first and x0 then -8 - 3 =
        // -11.
        std::vector<double> values(mFirstRemainder);
        values.insert(values.end(), remainders.begin(), remainders.end());
        for (std::size_t p = mSequence.pivots.size(); p-- > 0;)
            for (auto const [variable, coefficient] : mSequence.solutions.column(p))
                if (values[variable] != 0.0)
                    values[mSequence.pivots[p].variable] += coefficient * values[variable];
        values.resize(mElementCount);
        return values;
    }

private:
    static constexpr std::size_t unresolved = -1;

    void store(std::size_t element)
    {
        mTerms.clear();
        mValues.clear();
        while (auto const term = mSum.take()) {
            mTerms.push_back(term->index);
            mValues.push_back(term->value);
        }
        mColumnOf[element] = mResolved.n();
        mResolved.appendColumn(mTerms, mValues);
    }

    // Held by reference, so the sequence must outlive this object.
    PivotSequence const& mSequence;
    std::size_t mElementCount;
    std::size_t mFirstRemainder;
    std::vector<std::size_t> mColumnOf; // by element, in mResolved
    SparseMatrix mResolved;

    math::core::Accumulator<double, std::greater<int>> mSum;
    std::vector<int> mTerms;
    std::vector<double> mValues;
};

/// Whether the retained rows, over the retained elements, would exceed `Jc` in entries times rows.
/// Only patterns count, and only as many elements are resolved as those rows need.
bool fills_too_much(SparseMatrix const& Jc, LinearBlockElimination const& left,
                    BackSubstitution& substitution)
{
    SparseMatrix const rows = Jc.submatrix(left.retainedRows, std::nullopt).transpose();
    Flags used(Jc.n());
    for (int const element : rows.rowIndices())
        used[element] = true;
    substitution.resolve(std::move(used));

    std::size_t const retainedCount = std::ranges::count(left.retainedElements, true);
    // With 10 entries in 4 rows the limit is 40: three retained rows may hold 13 entries (39) but
    // not 14 (42). Equality still passes.
    std::uint64_t const limit = std::uint64_t{Jc.nnz()} * Jc.m();
    std::uint64_t entries = 0;
    // Remembers the last row that counted each term, so that a term reached through several
    // elements counts once per row. The start value is no valid row number.
    std::vector<std::size_t> lastRowOf(retainedCount, rows.n());
    for (std::size_t row = 0; row < rows.n(); ++row) {
        for (int const element : rows.column(row).rows)
            for (auto const [term, value] : substitution.termsOf(element))
                if (term < retainedCount && std::exchange(lastRowOf[term], row) != row)
                    ++entries;
        if (entries * rows.n() > limit)
            return true;
    }
    return false;
}

} // namespace

std::optional<LinearBlockElimination>
eliminateLinearBlock(LinearBlock const& block, bool extend,
                     std::function<double(std::size_t)> const& remainderOf)
{
    check_sizes(block);
    std::size_t const rowCount = block.Jc.m();
    PivotSequence const sequence = take_pivots(block, extend);

    LinearBlockElimination result{.retainedElements = Flags(block.Jc.n(), true),
                                  .retainedRows = Flags(rowCount, true)};
    for (auto const [variable, equation] : sequence.pivots) {
        result.retainedElements[variable] = false;
        result.retainedRows[equation] = false;
    }

    BackSubstitution substitution(sequence, result.retainedElements, rowCount);
    // Decided before `remainderOf` is first called, so a rejected elimination evaluates no
    // remainder.
    if (fills_too_much(block.Jc, result, substitution))
        return std::nullopt;
    result.terms = substitution.allTerms();

    // Retained rows keep a zero here. No solution refers to their remainders, since only solved
    // rows are ever substituted into others.
    std::vector<double> remainders(rowCount);
    for (std::size_t row = 0; row < rowCount; ++row)
        if (!result.retainedRows[row])
            remainders[row] = remainderOf(row);
    result.constants = substitution.constants(remainders);
    return result;
}

} // namespace mf::core::elimination
