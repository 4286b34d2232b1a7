// The operations of SparseMatrix that depend on its numerical rank.

#include "mfxform/platform/math/SparseMatrix.hpp"

#include "mfxform/platform/math/detail/GaussianElimination.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace math::core {
namespace {

using Term = GaussianElimination::Term;
using Terms = GaussianElimination::Terms;

double largest_magnitude(std::span<double const> values)
{
    double largest = 0.0;
    for (double const value : values)
        if (std::isfinite(value))
            largest = std::max(largest, std::abs(value));
    return largest;
}

void append_column(SparseMatrix& matrix, Terms const& terms)
{
    std::vector<int> rows;
    std::vector<double> values;
    rows.reserve(terms.size());
    values.reserve(terms.size());
    for (auto const& [row, value] : terms) {
        if (!value.isZero()) {
            rows.push_back(row);
            values.push_back(value.value());
        }
    }
    matrix.appendColumn(rows, values);
}

/// The null space of a matrix, in the basis that leaves the leftmost columns independent.
///
/// A column depends on those to its left exactly when some null vector ends in it. That holds at once for
/// the columns that elimination finds dependent in their turn. The null vectors of the few that it put off
/// are brought into echelon form, and the columns in which they then end are the dependent ones.
class NullSpace {
public:
    NullSpace(SparseMatrix const& matrix, double tolerance)
        : mNegligible(tolerance * std::max(1.0, largest_magnitude(matrix.values()))),
          mFactors(matrix, mNegligible),
          mIsDependent(matrix.n()),
          mVectors(matrix.n()),
          mWork(matrix.n())
    {
        for (std::size_t j = 0; j < matrix.n(); ++j)
            mColumnScales.push_back(largest_magnitude(matrix.column(j).values));
        for (auto const [column, isLate] : mFactors.dependents()) {
            if (isLate)
                addToEchelon(column);
            else
                mIsDependent[column] = true;
        }
    }

    Flags const& dependentColumns() const { return mIsDependent; }

    SparseMatrix basis() &&
    {
        int const size = static_cast<int>(mVectors.size());
        SparseMatrix result(size, 0);
        for (int j = 0; j < size; ++j) {
            if (mIsDependent[j])
                mVectors[j] = reduced(j, mVectors[j].empty() ? mFactors.nullVector(j) : mVectors[j]);
            append_column(result, mVectors[j]);
        }
        return result;
    }

private:
    /// What a weight adds to the combination of columns.
    double share(Term const& weight) const
    {
        return std::abs(weight.value.value()) * mColumnScales[weight.index];
    }

    /// Adds to the work vector what cancels a weight that was taken out of it.
    void cancel(Term const& weight)
    {
        for (auto const& [column, value] : mVectors[weight.index])
            if (column != weight.index)
                mWork.add(column, -weight.value * value);
    }

    void addToEchelon(int lateColumn)
    {
        // Weights can decay exponentially along a chain. Ending in such a weight would blow up the others.
        double faded = mNegligible;
        for (Term const& weight : mFactors.nullVector(lateColumn)) {
            mWork.add(weight.index, weight.value);
            faded = std::max(faded, qvf_get_eps() * qvf_get_eps() * share(weight));
        }

        // No vector so far has a weight on the late column, so this loop ends there at the latest.
        Term last = *mWork.take();
        for (;; last = *mWork.take()) {
            if (last.index == lateColumn)
                break;
            if (mIsDependent[last.index])
                cancel(last);
            else if (share(last) > faded)
                break;
        }

        mIsDependent[last.index] = true;
        Terms& vector = mVectors[last.index];
        vector.push_back({last.index, Rounded{1.0}});
        while (auto const weight = mWork.take())
            vector.push_back({weight->index, weight->value / last.value});
    }

    /// The null vector of a column without weights on other dependent columns, whose own are reduced already.
    Terms reduced(int column, Terms const& vector)
    {
        auto const isForeign = [&](Term const& weight) {
            return weight.index != column && mIsDependent[weight.index];
        };
        if (std::ranges::none_of(vector, isForeign))
            return vector;

        for (Term const& weight : vector) {
            if (isForeign(weight))
                cancel(weight);
            else
                mWork.add(weight.index, weight.value);
        }
        Terms result;
        while (auto const weight = mWork.take())
            result.push_back(*weight);
        return result;
    }

    double mNegligible;
    GaussianElimination mFactors;
    std::vector<double> mColumnScales;
    Flags mIsDependent;
    std::vector<Terms> mVectors; // by the column in which they end, with weight 1
    Accumulator<Rounded> mWork;
};

} // namespace

SparseMatrix SparseMatrix::depcols(double tolerance) const
{
    return NullSpace(*this, tolerance).basis();
}

Flags SparseMatrix::depcolFlags(double tolerance) const
{
    return NullSpace(*this, tolerance).dependentColumns();
}

std::optional<SparseMatrix> SparseMatrix::solve(SparseMatrix const& rightHandSides) const
{
    if (rightHandSides.m() != m())
        throw std::invalid_argument("Right-hand sides need as many rows as their matrix.");
    auto factors = GaussianElimination::ofRegular(*this);
    if (!factors)
        return std::nullopt;

    SparseMatrix result(n(), 0);
    for (std::size_t j = 0; j < rightHandSides.n(); ++j)
        append_column(result, factors->solve(rightHandSides.column(j)));
    return result;
}

std::optional<SparseMatrix> SparseMatrix::inverse() const
{
    return solve(identity(m()));
}

std::optional<SparseMatrix> SparseMatrix::inverseRows(Flags const& rows) const
{
    auto const columns = transpose().solve(identity(n()).submatrix(std::nullopt, rows));
    if (!columns)
        return std::nullopt;
    return columns->transpose();
}

} // namespace math::core
