#pragma once

#include "mfxform/platform/expr/Differentiate.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core {

/// A differentiator that chains through intermediates, but not through modes, caches or delayed
/// values. Making it costs O(1).
///
/// The derivatives of intermediates may become Intermediates in the factory, which must outlive the
/// differentiator. Its `expressionType()` knows them.
Differentiate system_differentiator(ValueLookup const& values, SecondaryVariableFactory& factory,
                                    VarSet variables, Provider provider, SubsystemTypes subsystemTypes = {});

} // namespace mf::core
