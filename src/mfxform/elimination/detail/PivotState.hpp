#pragma once

#include "mfxform/elimination/detail/LinearPivoting.hpp"
#include "mfxform/elimination/detail/PivotQueue.hpp"

#include <vector>

namespace mf::core::elimination {

/// The pivots of a linear block in the order taken, before back-substitution.
struct PivotSequence {
    std::vector<Pivot> pivots;
    /// Column p gives the variable of pivot p by the variables that were left at that time. The variables
    /// are the continuous elements, the inputs, time, the subsystem values and the rows' remainders.
    math::core::SparseMatrix solutions;
};

/// The pivoting of `eliminateLinearBlock`.
PivotSequence take_pivots(LinearBlock const& block, bool extend);

} // namespace mf::core::elimination
