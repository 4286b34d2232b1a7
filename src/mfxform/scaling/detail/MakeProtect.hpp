#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/expr/Protect.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"

namespace mf::core {

/// A Protect that reaches into definitions: a reference to a Mode, a Delayed, a DiscreteExplicit, a Cache
/// or an Intermediate goes to a new intermediate of `factory`, which holds the protected
/// `definition_at_start`. Each value gets one, after those that it uses. The factory must outlive it.
Protect makeProtect(ValueLookup values, ExpressionType types, SecondaryVariableFactory& factory);

} // namespace mf::core
