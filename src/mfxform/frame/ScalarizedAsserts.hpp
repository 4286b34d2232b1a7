#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// The system with these asserts, each made scalar, behind its own. Duplicates stay.
System add_scalarized_assert(System const& system, Vector<Assert> const& asserts,
                             ExpressionType const& types);

} // namespace mf::core
