#pragma once

#include "mfxform/platform/system/ContainsExpression.hpp"

namespace mf::core::dm_common {

/// Whether an expression holds an Update or uses a discrete variable, directly or through intermediates,
/// modes and delayed values. These two read the map live, but it must not change any more.
ExpressionPredicate discrete_dependence(ValueMap const& values);

/// Whether an expression uses a delayed value, directly or through intermediates.
ExpressionPredicate delay_dependence(ValueMap const& values);

} // namespace mf::core::dm_common
