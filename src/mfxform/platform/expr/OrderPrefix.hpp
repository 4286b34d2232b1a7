#pragma once

#include "mfxform/platform/expr/Expression.hpp"

#include <array>
#include <cstdint>

namespace mf::core {

/// The first words of a key that orders expressions as operator<=> does: where the keys of two differ,
/// the expressions order as the keys; where they are equal, only operator<=> can tell. The words lie
/// side by side, so a large sort that compares them first walks no nodes for most pairs.
using OrderPrefix = std::array<std::uint64_t, 8>;
/// Defined beside the nodes, whose payloads it reads.
OrderPrefix order_prefix(Expression const& e);

} // namespace mf::core
