#pragma once

// Expressions written as mathematics. Each operator and function builds exactly one node, with its
// operands in the order given, and folds nothing.

#include "mfxform/platform/expr/Nodes.hpp"

namespace mf::core {

Expression operator-(Expression const& x);
Expression operator+(Expression const& x, Expression const& y);
Expression operator-(Expression const& x, Expression const& y);
Expression operator*(Expression const& x, Expression const& y);
Expression operator/(Expression const& x, Expression const& y);
Expression pow(Expression const& x, Expression const& y);
Expression matrix_product(Expression const& x, Expression const& y);

/// Comparisons of values. (The C++ operators compare expressions by their structure.)
Expression lt(Expression const& x, Expression const& y);
Expression le(Expression const& x, Expression const& y);
Expression gt(Expression const& x, Expression const& y);
Expression ge(Expression const& x, Expression const& y);
Expression eq(Expression const& x, Expression const& y);
Expression ne(Expression const& x, Expression const& y);

Expression operator!(Expression const& x);
Expression operator&&(Expression const& x, Expression const& y);
Expression operator||(Expression const& x, Expression const& y);

Expression sqrt(Expression const& x);
Expression exp(Expression const& x);
Expression log(Expression const& x);
Expression log10(Expression const& x);
Expression erf(Expression const& x);
Expression sin(Expression const& x);
Expression cos(Expression const& x);
Expression tan(Expression const& x);
Expression asin(Expression const& x);
Expression acos(Expression const& x);
Expression atan(Expression const& x);
Expression sinh(Expression const& x);
Expression cosh(Expression const& x);
Expression tanh(Expression const& x);
Expression floor(Expression const& x);
Expression ceil(Expression const& x);
Expression trunc(Expression const& x);
Expression round(Expression const& x);
Expression sign(Expression const& x);
Expression abs(Expression const& x);
Expression mod(Expression const& x, Expression const& y);
Expression rem(Expression const& x, Expression const& y);
Expression max(Expression const& x, Expression const& y);
Expression min(Expression const& x, Expression const& y);
Expression atan2(Expression const& x, Expression const& y);

/// The Dot of the value that a reference names; throws qvf::BadGet for any other expression.
Expression dot(Expression const& reference, std::size_t level = 1);

/// The sum of the terms as one node; a single term itself; the real 0 for none.
Expression sum_of(ExpressionList terms);

inline Expression logical_constant(bool truth)
{
    return Constant(truth);
}

inline Expression index_constant(std::uint64_t index)
{
    return Constant(index);
}

/// The ScalarIndex of one element, by its linear position.
Expression scalar_index_of(Expression const& array, std::size_t position);

/// The BlockIndex of some elements, by their linear positions: a column.
Expression block_index_of(Expression const& array, std::vector<std::uint64_t> const& positions);

/// A scalar as an array of this size: Repmat(ToArray(scalar), size).
Expression repeated(Expression const& scalar, ArraySize const& size);

/// Whether the node is a Constant that is no array.
bool is_scalar_constant(Expression const& e);

/// The usual term tests of an affine split.
inline bool is_dot(Expression const& e)
{
    return e.is(Kind::Dot);
}

inline bool is_sinusoid(Expression const& e)
{
    return e.is(op::Id::Sin) || e.is(op::Id::Cos);
}

} // namespace mf::core
