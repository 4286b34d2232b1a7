#pragma once

#include "mfxform/platform/math/SparseMatrix.hpp"

#include <vector>

namespace math::core {

inline constexpr int unmatched = -1;

/// For each column, its row in a maximum matching of the stored pattern, or `unmatched`.
/// It extends `start`, a matching of the leading columns: what is matched there stays matched.
std::vector<int> maximum_matching(SparseMatrix const& pattern, std::span<int const> start = {});

} // namespace math::core
