/*
 * Solves triangular systems whose matrix is numeric and whose right-hand side is symbolic. Both
 * entry points call one substitution loop and differ only in the direction in which it runs. Each
 * solved element that took arithmetic is replaced by the path of a new Intermediate, so later rows
 * refer to it instead of repeating its expression.
 */
#include "mfxform/platform/system/TriangularSolve.hpp"

#include "mfxform/platform/expr/Algebra.hpp"

#include <stdexcept>

namespace mf::core {
namespace {

using math::core::SparseMatrix;

enum class Direction { Forward, Backward };

// With L = [2 0; 1 4] and b = [6, 11], going forward, x[0] is 6 / 2 = 3 and x[1] is (11 - x[0]) /
// 4 = 2.
Expressions substitute(SparseMatrix const& matrix, Direction direction, Expressions const& b,
                       SecondaryVariableFactory& factory, ValueMap& auxiliaries)
{
    std::size_t const n = b.size();
    if (matrix.m() != n || matrix.n() != n)
        throw std::invalid_argument("substitution needs a square matrix with a row for each right-hand side");

    // Entries are read by column, so the transpose is what gives row i as column(i).
    SparseMatrix const rows = matrix.transpose();
    Expressions x(n);
    for (std::size_t step = 0; step < n; ++step) {
        std::size_t const i = direction == Direction::Forward ? step : n - 1 - step;
        double const pivot = matrix(i, i);
        if (pivot == 0)
            throw std::invalid_argument("substitution needs a diagonal without zeros");

        Expressions known;
        for (auto const [j, weight] : rows.column(i)) {
            if (j == i || weight == 0)
                continue;
            // Only elements solved in earlier steps may be used: j < i going forward, j > i going
            // backward. Any other x[j] is still a default Expression. A stored zero on the wrong
            // side was skipped above and does no harm.
            if ((j < i) != (direction == Direction::Forward))
                throw std::invalid_argument("substitution needs a triangular matrix");
            known.push_back(weight == 1 ? x[j] : weight * x[j]);
        }

        x[i] = known.empty() ? b[i] : b[i] - sum_of(known);
        if (pivot != 1)
            x[i] = x[i] / pivot;
        // Still the node of b[i] when the row has only a pivot of 1; then no Intermediate is made.
        if (!x[i].isSameNode(b[i])) {
            Value const element = Intermediate(x[i]);
            ValuePath const path = factory(element);
            auxiliaries.insert(path, element);
            x[i] = path;
        }
    }
    return x;
}

} // namespace

Expressions L_ldivide_Expressions(SparseMatrix const& L, Expressions const& b,
                                  SecondaryVariableFactory& factory, ValueMap& auxiliaries)
{
    return substitute(L, Direction::Forward, b, factory, auxiliaries);
}

Expressions U_ldivide_Expression(SparseMatrix const& U, Expressions const& b,
                                 SecondaryVariableFactory& factory, ValueMap& auxiliaries)
{
    return substitute(U, Direction::Backward, b, factory, auxiliaries);
}

} // namespace mf::core
