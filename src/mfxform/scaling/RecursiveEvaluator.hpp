#pragma once

#include "mfxform/platform/expr/ExpressionEvaluator.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"

namespace mf::core {

/// An evaluator at a made-up point near the start of a simulation, chosen by `p`: 0, 1 or -1.
///
/// A continuous variable has its initial value, moved by p percent and by at least p. Constants have
/// their values, and other values that of `definition_at_start`. Whatever is left, such as a parameter,
/// an input or a first derivative, is p if it is real, and otherwise 1 or true. The time is 1 and the
/// start time 0. Results are IEEE, and a cycle of definitions throws CyclicDefinition.
ExpressionEvaluator recursive_evaluator(ValueLookup const& values, Notes const& notes,
                                        ExpressionType const& types, Provider const& provider, double p,
                                        ExpressionEvaluator::SubsystemSymbolFcn subsystemValues);

/// What a value equals at the start: a variable's initial value, the history of a Delayed, or the
/// expression of a Mode, a Cache or an Intermediate. Nothing for the other kinds.
std::optional<Expression> definition_at_start(ValuePath const& path, Value const& value,
                                              ExpressionType const& types);

} // namespace mf::core
