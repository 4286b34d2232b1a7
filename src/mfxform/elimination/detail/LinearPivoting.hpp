#pragma once

#include "mfxform/platform/math/SparseMatrix.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace mf::core::elimination {

/// The numbers of a linear model. Its row i reads
///
///     Jc[i] * x + Ju[i] * u + Jt[i] * t + Js[i] * s + remainder i = 0
///
/// in the continuous elements x, the inputs u, time t and the subsystem values s. The entries of a row that
/// is never solved need only mark its structure.
struct LinearBlock {
    /// This many leading rows are differential and this many leading elements are states; they all stay.
    std::size_t differentialCount = 0;
    /// With equally many rows; `Jt` has one column.
    math::core::SparseMatrix Jc, Ju, Jt, Js;
    /// The continuous elements that must stay.
    math::core::Flags constrained;
    /// Rows that are never solved. An element that occurs in a complex or a delay row stays as well.
    math::core::Flags nonlinear, frequency, complex, delay, integral;
};

/// What is left of a linear block, and how every continuous element follows from it.
struct LinearBlockElimination {
    math::core::Flags retainedElements;
    math::core::Flags retainedRows;
    /// Column e holds the coefficients of continuous element e, none of them zero. The rows stand for the
    /// retained elements in ascending order, then the inputs, time and the subsystem values.
    math::core::SparseMatrix terms;
    /// For each continuous element, what the remainders add to its terms.
    std::vector<double> constants;
};

/// Solves rows for continuous elements, one by one, for as long as a pivot is admissible.
///
/// The strict phase accepts whole numbers only. Within a row it prefers elements that occur in no nonlinear
/// algebraic row. With `extend`, a second phase sets the linearly dependent rows aside and accepts any
/// coefficient but zero, the largest first. Among equals the least Markowitz score wins, then the first row,
/// then the first element.
///
/// Gives nothing if the elimination does not pay: if entries times rows would be greater for the retained
/// rows over the retained elements than for `Jc`. Otherwise `remainderOf` is called once for each solved row,
/// in ascending order, and for no other. The time is near-linear in the input, the fill and the result.
std::optional<LinearBlockElimination>
eliminateLinearBlock(LinearBlock const& block, bool extend,
                     std::function<double(std::size_t row)> const& remainderOf);

} // namespace mf::core::elimination
