#pragma once

#include "mfxform/platform/expr/ExpressionEvaluator.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"

namespace mf::core {

/// The evaluator of everything that follows from a system's constant values, through derived
/// parameters, intermediates and both kinds of call. Its implicit asserts are on. Making it costs O(1).
///
/// The recursive function answers intermediates and derived parameters, through the evaluator that it
/// is handed, so they see hooks that are installed later. Slot 0 answers constant values, and for a
/// caller that replaces the recursive function also derived parameters: from constants alone, and
/// without implicit asserts.
ExpressionEvaluator constant_evaluator(ValueLookup const& values, Notes const& notes,
                                       WarningFcn const& warning, Provider const& provider);

/// With the system's values and notes, and the default warning function.
ExpressionEvaluator constant_evaluator(System const& system, Provider const& provider);

} // namespace mf::core
