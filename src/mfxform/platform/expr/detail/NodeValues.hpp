#pragma once

// The value of one node, from those of its operands: what evaluating and folding have in common.

#include "mfxform/platform/expr/Nodes.hpp"
#include "mfxform/platform/lang/Arithmetic.hpp"

namespace mf::core::detail {

/// For a Constant, Colon, Eye or UniformArray.
Constant literal_value(Expression const& literal);

/// For an Op, an ArrayConditional, a Conversion, and the nodes that reduce, index or build arrays.
/// It checks nothing.
Constant node_value(Expression const& e, lang::core::arithmetic::Operands values);

/// The message of the domain or index check that the node fails, if any.
std::optional<qvf::Message> failed_check(Expression const& e, lang::core::arithmetic::Operands values);

} // namespace mf::core::detail
