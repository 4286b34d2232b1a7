#pragma once

// Which operators each part of a system may hold.

#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core::checks {

/// Derivatives, integrals, delays and transfer functions: where they stand, in what, and on what.
void check_dynamic_operators(System const& system, ExpressionVariability const& variability,
                             bool disallowTransferFunctions);

/// Throws "InstantaneousOperatorFound" with the places of all edges, samples and initial events that
/// stand outside updates. Events, constraint equations, ranges and instance arguments are not searched.
void check_instantaneous_operators(System const& system);

} // namespace mf::core::checks
