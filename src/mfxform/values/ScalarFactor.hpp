#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/expr/Var.hpp"
#include "mfxform/platform/math/SparseMatrix.hpp"

namespace mf::core {

/// The finite number k, if the coefficient acts on the variable as k times it.
///
/// For the time or a scalar variable the coefficient must be one real number, possibly repeated; for
/// an array it must be k times the identity, with the variable's dimensions twice over. A variable
/// that is no plain local value throws qvf::BadGet.
std::optional<double> extract_scalar_factor(Constant const& coefficient,
                                            ExpressionType::SymbolTypeFcn const& typeOf, Var const& variable);

/// The same for a Jacobian that stores no zeros, with a column for each element of the variable.
std::optional<double> extract_scalar_factor(math::core::SparseMatrix const& jacobian);

} // namespace mf::core
