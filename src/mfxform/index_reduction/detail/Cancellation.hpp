#pragma once

// A variable that cancels out of an equation, as x does of x - w + y with w = x, must not give the
// graph an edge: the matching would rely on a dependence that is not there.

#include "mfxform/index_reduction/PathAndOrder.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core::index_reduction {

using VariableSet = HashSet<PathAndOrder>;

struct SimplifiedDefinitions;

/// For each equation, the variables that occur more than once in its affine part and by which its
/// derivative is exactly the number zero. `definitions`, if given, are those of the system's values.
std::vector<VariableSet> find_zero_derivatives(System const& system, Provider const& provider,
                                               std::shared_ptr<SimplifiedDefinitions> definitions = {});

} // namespace mf::core::index_reduction
