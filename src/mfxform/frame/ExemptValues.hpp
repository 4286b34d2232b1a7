#pragma once

#include "mfxform/frame/SystemParts.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// The intermediates and derived parameters that are used under a NoImplicitAsserts tag, at any remove.
/// Their definitions get no domain checks.
HashSet<ValuePath> exempt_values(System const& system);

/// For a transform that moves the operands of nodes of these kinds elsewhere. Where such a node is exempt
/// from domain checks, each operand that could imply one gets a NoImplicitAsserts tag of its own.
System with_exempt_operands(System const& system, KindSet kinds, Parts parts);

} // namespace mf::core
