#pragma once

#include "mfxform/frame/ExpressionCallback.hpp"
#include "mfxform/frame/SystemParts.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// Calls `visitor` for every expression of the chosen parts, in the order of `Parts`. An observable
/// gives its expression before its initial value; an event gives its predicate, its equations, and
/// then the events below it.
void for_each_expression(System const& system, ExpressionCallback<void> visitor, Parts parts = Parts::All);

/// Whether a node of one of the kinds lies in an expression of the chosen parts. Most records tell
/// from their summaries, without a node being read.
bool contains_any(System const& system, KindSet kinds, Parts parts = Parts::All);

} // namespace mf::core
