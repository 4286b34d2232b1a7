/*
 * Factors a sparse matrix by right-looking elimination and solves with the factors. The
 * constructor copies the entries into a linked working matrix, from which each pivot removes its
 * row and column: the multipliers go to `mLower`, the rest of the pivot row to `mUpper`, and
 * `mSteps` records the order. Columns left without a pivot become dependents, for which
 * `nullVector` finds the cancelling weights. `solve` needs a pivot in every row, as `ofRegular`
 * ensures. Both finish in `substituteBack` and drain the accumulators they use, so that the next
 * call starts empty.
 */
#include "mfxform/platform/math/detail/GaussianElimination.hpp"

#include "mfxform/platform/math/LinkedMatrix.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <tuple>

namespace math::core {
namespace {

/// A pivot is at least this fraction of the largest candidate in its column.
constexpr double stabilityThreshold = 0.5;
/// The fill that one pivot may cause in the first round. Each further round allows a quarter more.
constexpr std::int64_t firstFillLimit = 32;

} // namespace

/// What is still to be eliminated. It stores no zero.
class GaussianElimination::ActiveMatrix : public LinkedMatrix<Rounded> {
public:
    ActiveMatrix(SparseMatrix const& matrix, double negligible)
        : LinkedMatrix(matrix.m(), matrix.n(), matrix.nnz()), mRowScales(matrix.m()), mNegligible(negligible)
    {
        for (std::size_t j = 0; j < matrix.n(); ++j) {
            for (auto const [i, value] : matrix.column(j)) {
                if (value != 0.0)
                    insert(static_cast<int>(i), static_cast<int>(j), Rounded{value});
                // An infinity or NaN in the sum would spoil the weights of the row's finite
                // entries.
                if (std::isfinite(value))
                    mRowScales[i] += std::abs(value);
            }
        }
    }

    /// Of the stable entries of a column, the one in the shortest row, then the largest, then the topmost;
    /// `none` if the whole column is negligible.
    int choosePivot(int j) const
    {
        double largest = 0.0;
        for (int const entry : column(j))
            if (isCandidate(entry))
                largest = std::max(largest, weight(entry));

        auto const rank = [&](int entry) {
            int const i = (*this)[entry].row;
            return std::tuple{rowSize(i), -weight(entry), i};
        };
        // Weights 0.9, 0.5 and 0.4 give a limit of 0.45, so the first two compete and the shorter
        // row wins. If no candidate is finite, `largest` stays 0 and they all pass with weight 0.
        int best = none;
        for (int const entry : column(j))
            if (isCandidate(entry) && weight(entry) >= stabilityThreshold * largest &&
                (best == none || rank(entry) < rank(best)))
                best = entry;
        return best;
    }

    /// Markowitz's bound on the entries that a pivot adds.
    std::int64_t fill(int entry) const
    {
        // A row of 5 entries and a column of 9 give 4 * 8 = 32, just within the first round's
        // limit. The product of two counts may exceed an int.
        return std::int64_t{rowSize((*this)[entry].row) - 1} * (columnSize((*this)[entry].column) - 1);
    }

    void add(int i, int j, Rounded term)
    {
        int const entry = find(i, j);
        Rounded const sum = (entry == none ? Rounded{} : value(entry)) + term;
        if (entry == none) {
            if (!sum.isZero())
                insert(i, j, sum);
        } else if (sum.isZero()) {
            // A cancelled entry that stayed would inflate the sizes that `choosePivot` and `fill`
            // go by.
            erase(entry);
        } else {
            value(entry) = sum;
        }
    }

private:
    // The negated comparison lets NaN count as a candidate.
    bool isCandidate(int entry) const { return !(std::abs((*this)[entry].value.value()) <= mNegligible); }

    /// The magnitude relative to the row's 1-norm, which also keeps a dense row from becoming a pivot row
    /// early. A value that is not finite would spread, so it is the last resort.
    double weight(int entry) const
    {
        double const relative = std::abs((*this)[entry].value.value()) / mRowScales[(*this)[entry].row];
        return std::isfinite(relative) ? relative : 0.0;
    }

    // Taken from the input once; elimination does not update them.
    std::vector<double> mRowScales;
    double mNegligible;
};

GaussianElimination::GaussianElimination(SparseMatrix const& matrix, double negligible)
    : mStepOfRow(matrix.m()), mUpper(matrix.n()), mForward(matrix.m()), mBackward(matrix.m())
{
    ActiveMatrix active(matrix, negligible);
    std::vector<int> waiting(matrix.n());
    std::iota(waiting.begin(), waiting.end(), 0);

    // The limits run 32, 40, 50, 62 and so on, so every column is settled in the end.
    for (std::int64_t fillLimit = firstFillLimit; !waiting.empty(); fillLimit += fillLimit / 4) {
        std::vector<int> putOff;
        for (int const j : waiting) {
            int const pivot = active.choosePivot(j);
            if (pivot == ActiveMatrix::none) {
                // In the first round all pivots so far lie to the left of j; later, some may lie
                // to its right.
                mDependents.push_back({j, fillLimit != firstFillLimit});
                // Remainders left here would let later pivots add steps to this column of
                // `mUpper`, which `nullVector` reads.
                for (int const entry : active.column(j))
                    active.erase(entry);
            } else if (active.fill(pivot) <= fillLimit) {
                eliminate(active, pivot);
            } else {
                // The column stays active, so other pivots keep updating it until its next turn.
                putOff.push_back(j);
            }
        }
        waiting = std::move(putOff);
    }
}

std::optional<GaussianElimination> GaussianElimination::ofRegular(SparseMatrix const& matrix)
{
    if (matrix.m() != matrix.n() ||
        !std::ranges::all_of(matrix.values(), [](double value) { return std::isfinite(value); }))
        return std::nullopt;
    GaussianElimination factors(matrix, 0.0);
    if (!factors.dependents().empty())
        return std::nullopt;
    return factors;
}

void GaussianElimination::eliminate(ActiveMatrix& active, int pivotEntry)
{
    // Copied, since the entry is erased before its values are used. Erasing it also keeps the
    // pivot out of both loops below.
    auto const [pivotRow, pivotColumn, pivot] = active[pivotEntry];
    int const step = static_cast<int>(mSteps.size());
    active.erase(pivotEntry);

    std::size_t const begin = mLower.size();
    for (int const entry : active.column(pivotColumn)) {
        mLower.push_back({active[entry].row, active[entry].value / pivot});
        active.erase(entry);
    }
    mSteps.push_back({pivotColumn, pivot, begin, mLower.size()});
    mStepOfRow[pivotRow] = step;

    for (int const entry : active.row(pivotRow)) {
        auto const [i, j, value] = active[entry];
        active.erase(entry);
        mUpper[j].push_back({step, value});
        for (auto const& [row, multiplier] : std::span{mLower}.subspan(begin))
            active.add(row, j, -multiplier * value);
    }
}

// Steps must come out latest first, because an unknown changes only the terms of earlier steps.
// The solution is in that order, not sorted by column.
GaussianElimination::Terms GaussianElimination::substituteBack()
{
    Terms solution;
    while (auto const term = mBackward.take()) {
        Step const& step = mSteps[term->index];
        Rounded const unknown = term->value / step.pivot;
        solution.push_back({step.column, unknown});
        for (auto const& [earlier, coefficient] : mUpper[step.column])
            mBackward.add(earlier, -coefficient * unknown);
    }
    return solution;
}

GaussianElimination::Terms GaussianElimination::nullVector(int dependentColumn)
{
    // With pivot 2 and coefficient 6, the pivot column gets weight -6 / 2 = -3, and -3 * 2 + 1 * 6
    // = 0.
    for (auto const& [step, coefficient] : mUpper[dependentColumn])
        mBackward.add(step, -coefficient);
    Terms weights = substituteBack();
    weights.push_back({dependentColumn, Rounded{1.0}});
    return weights;
}

GaussianElimination::Terms GaussianElimination::solve(SparseMatrix::Column const& rightHandSide)
{
    for (auto const [row, value] : rightHandSide)
        mForward.add(mStepOfRow[row], Rounded{value});
    while (auto const term = mForward.take()) {
        Step const& step = mSteps[term->index];
        // These rows were still active at this step, so their own pivots come later. Taken in
        // ascending order, each term is complete.
        for (auto const& [row, multiplier] : std::span{mLower}.subspan(step.begin, step.end - step.begin))
            mForward.add(mStepOfRow[row], -multiplier * term->value);
        mBackward.add(term->index, term->value);
    }
    return substituteBack();
}

} // namespace math::core
