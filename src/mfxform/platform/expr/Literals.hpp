#pragma once

// What the rewriters need in order to drop or fold operands without changing a type.

#include "mfxform/platform/expr/Nodes.hpp"

namespace mf::core {

/// Literals are not expanded beyond this many elements: a large identity or zero array stays one
/// small node.
inline constexpr std::size_t largestExpandedLiteral = 1024;

/// The constant under the tags at the top, or null.
Constant const* tagged_constant(Expression const& e);

/// Whether the expression, under its tags, is a Constant or a UniformArray of this number only.
bool is_uniformly(Expression const& e, double number);

/// The literal of this type whose elements are all zero.
Expression zero_of(Type const& type);

/// An expression of the type `from` as one of the type `to`: converted, and repeated if it has one
/// element. A constant stays a literal.
Expression conformed(Expression const& e, Type const& from, Type const& to);

struct TypedOperand {
    Expression expression;
    Type type;
};

/// What is left of an operation of the type `whole` when only these operands remain: their sum,
/// product or negation, in that same type. The types are given, so nothing is looked up.
Expression reduced_operation(op::Id id, std::span<TypedOperand const> remaining, Type const& whole);

} // namespace mf::core
