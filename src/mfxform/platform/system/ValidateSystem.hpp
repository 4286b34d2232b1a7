#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// Checks that every reference names a value, that everything can be typed, and that definitions form
/// no cycle, other than through a Delayed or an update. Throws UndefinedValue, TypeMismatch or
/// CyclicDefinition, pointing at the place in the model where that is known.
///
/// It leaves to the checkers what they explain better: index bounds, the nesting of operators, and
/// whether the two sides of an event equation agree. Values may stand in any order. If `types` does
/// not know the subsystems' types, what depends on them is not held to be ill-typed.
void validate_system(System const& system, ExpressionType const& types);

} // namespace mf::core
