#pragma once

#include "mfxform/platform/expr/Expression.hpp"

#include <limits>

namespace mf::core {

inline constexpr std::size_t unlimitedDepth = std::numeric_limits<std::size_t>::max();

/// As much of an expression as a message shows.
inline constexpr std::size_t messageDepth = 4;

/// Prints ordinary infix text, with as many parentheses as show the structure: "dot(x) + 2*(y - 1)".
/// `@` is the matrix product. Origin tags are not shown; other tags look like calls. What lies more
/// than `maxDepth` levels down is printed as "...".
void output(std::ostream& out, Expression const& e, std::size_t maxDepth = unlimitedDepth);

std::string to_string(Expression const& e, std::size_t maxDepth = unlimitedDepth);

} // namespace mf::core
