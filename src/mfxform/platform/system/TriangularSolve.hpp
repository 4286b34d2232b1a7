#pragma once

// Substitution with a square numeric matrix and a right-hand side of scalar expressions. Each element
// of the solution that takes any arithmetic becomes an Intermediate, made by the factory and appended
// to `auxiliaries` after those that it uses. Sizes that do not fit, or an entry on the wrong side of
// the diagonal, throw std::invalid_argument, and so does a zero on it.

#include "mfxform/platform/math/SparseMatrix.hpp"
#include "mfxform/platform/system/SecondaryVariableFactory.hpp"

namespace mf::core {

/// The y with L*y = b, for a lower triangular L.
Expressions L_ldivide_Expressions(math::core::SparseMatrix const& L, Expressions const& b,
                                  SecondaryVariableFactory& factory, ValueMap& auxiliaries);

/// The x with U*x = b, for an upper triangular U.
Expressions U_ldivide_Expression(math::core::SparseMatrix const& U, Expressions const& b,
                                 SecondaryVariableFactory& factory, ValueMap& auxiliaries);

} // namespace mf::core
