#pragma once

#include "mfxform/platform/math/Accumulator.hpp"
#include "mfxform/platform/math/SparseMatrix.hpp"
#include "mfxform/platform/math/detail/Rounded.hpp"

#include <optional>
#include <vector>

namespace math::core {

/// The factors of a matrix of any shape and rank; private to SparseMatrix.
///
/// CXSparse's LU cannot serve here: it stops at the first dependent column, and it pivots by magnitude alone,
/// so that one dense row can fill the factors. This one is right-looking, with Markowitz's choice among the
/// rows that pass a stability threshold. It takes the columns from left to right, but puts off those that
/// would cause much fill to later rounds, each of which allows more.
class GaussianElimination {
public:
    using Term = Accumulator<Rounded>::Term;
    using Terms = std::vector<Term>;

    struct Dependent {
        int column;
        /// It was put off, so it may depend on columns to its right.
        bool isLate;
    };

    /// A column is dependent when nothing above `negligible` is left of it.
    GaussianElimination(SparseMatrix const& matrix, double negligible);

    /// Nothing unless the matrix is square, finite and of full rank.
    static std::optional<GaussianElimination> ofRegular(SparseMatrix const& matrix);

    std::vector<Dependent> const& dependents() const { return mDependents; }

    /// The weights, by column, that cancel a dependent column against pivot columns; its own is 1.
    Terms nullVector(int dependentColumn);

    /// The solution, by column, of a regular matrix for one right-hand side.
    Terms solve(SparseMatrix::Column const& rightHandSide);

private:
    class ActiveMatrix;

    struct Step {
        int column;
        Rounded pivot;
        /// Where its multipliers lie in `mLower`.
        std::size_t begin, end;
    };

    void eliminate(ActiveMatrix& active, int pivotEntry);
    Terms substituteBack();

    std::vector<Step> mSteps;
    std::vector<int> mStepOfRow;
    Terms mLower;              // by row
    std::vector<Terms> mUpper; // for each column, by step, without the pivot
    std::vector<Dependent> mDependents;
    Accumulator<Rounded, std::greater<int>> mForward; // by step
    Accumulator<Rounded> mBackward;                   // by step
};

} // namespace math::core
