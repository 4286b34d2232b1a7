#pragma once

#include "mfxform/platform/math/SparseMatrix.hpp"

#include <vector>

namespace math::core {

inline constexpr int unmatched = -1;

/// For each column, its row in a maximum matching of the stored pattern, or `unmatched`.
std::vector<int> maximum_matching(SparseMatrix const& pattern);

} // namespace math::core
