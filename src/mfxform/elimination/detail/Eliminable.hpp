#pragma once

// What keeps a variable from being eliminated.

#include "mfxform/platform/system/System.hpp"

namespace mf::core::elimination {

/// The continuous variable has no priority, no range, and no other system sees it.
bool is_unconstrained(Value const& variable);

/// The values that depend on themselves, through definitions and initial values.
HashSet<ValuePath> cyclic_values(ValueMap const& values);

using Elimination = FunctionRef<System(HashSet<ValuePath> const& spared)>;

/// What `eliminate` makes of the system when it need spare nothing.
///
/// But an initial value may use a variable that is then expressed by the owner of that initial value,
/// which leaves the two without a type or a start. In that case it runs again, and spares all that
/// initial values use.
System eliminate_without_cycles(System const& system, Elimination eliminate);

} // namespace mf::core::elimination
