#pragma once

#include "mfxform/platform/expr/LowerAssertion.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// The equations without their Assertion nodes, whose asserts go to the list of `lower`, in order.
Vector<Equation> lowerAssertionsInEquations(LowerAssertion const& lower, Vector<Equation> const& equations);

/// The system with these asserts, each made scalar, behind its own. Duplicates stay.
System add_scalarized_assert(System const& system, Vector<Assert> const& asserts,
                             ExpressionType const& types);

} // namespace mf::core
