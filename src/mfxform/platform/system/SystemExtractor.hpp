#pragma once

#include "mfxform/platform/expr/ExtractAffineTerm.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"

namespace mf::core {

/// An affine split that looks through intermediates, though not into a Mode, Cache or Delayed.
///
/// Each intermediate is split once. No summand of a result is an intermediate that mixes parts: its
/// pieces stand there instead, and all but leaves are new Intermediates of `factory`, which must
/// outlive the extractor: whoever looks into a part needs `values.with(factory)`. The tests and `types` are
/// never shown such a piece. Inside a term or a nonlinear summand an intermediate stays as it is. A cycle
/// throws CyclicDefinition.
ExtractAffineTerm system_extractor(ValueLookup values, ExpressionType types,
                                   ExtractAffineTerm::Test isCoefficient, ExtractAffineTerm::Test isTerm,
                                   SecondaryVariableFactory& factory);

} // namespace mf::core
