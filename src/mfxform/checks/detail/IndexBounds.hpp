#pragma once

#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core::checks {

/// Compares every constant index with zero and with the extent that it runs over, and gives the number
/// of index elements compared. Of a range only the two ends count. Throws "OutOfBoundIndexing".
std::uint64_t check_index_bounds(System const& system, ExpressionType const& types,
                                 ExpressionVariability const& variability, Provider const& provider);

} // namespace mf::core::checks
