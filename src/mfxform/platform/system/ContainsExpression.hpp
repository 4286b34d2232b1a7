#pragma once

#include "mfxform/platform/system/ValueLookup.hpp"

#include <functional>

namespace mf::core {

using ExpressionPredicate = std::function<bool(Expression const&)>;

/// The expression of a value that a search goes on with, or null.
using ContainsPropagator = Expression const* (*)(Value const&);

/// Goes on through intermediates.
ContainsPropagator ce_intermediate_propagator();

/// A memoised predicate that answers `whenFound` if `test` accepts a node of the expression, or of a
/// definition that it leads to, and the opposite otherwise. So with false it means "is FREE of", which
/// is what a coefficient test wants. Copies share the memo; a cycle throws CyclicDefinition.
ExpressionPredicate contains_expression(ExpressionPredicate test, ValueLookup values, bool whenFound,
                                        ContainsPropagator propagator = ce_intermediate_propagator());

/// The same for a test of the node's kind, which most expressions answer in O(1).
ExpressionPredicate contains_expression(KindSet kinds, ValueLookup values, bool whenFound,
                                        ContainsPropagator propagator = ce_intermediate_propagator());

/// Whether an expression holds a node of the kinds, directly or through intermediates; and the opposite.
template <class Test>
ExpressionPredicate holding(Test const& test, ValueLookup values)
{
    return contains_expression(test, std::move(values), true);
}

template <class Test>
ExpressionPredicate free_of(Test const& test, ValueLookup values)
{
    return contains_expression(test, std::move(values), false);
}

} // namespace mf::core
