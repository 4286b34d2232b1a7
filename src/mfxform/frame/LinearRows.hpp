#pragma once

// Turns rows of numbers back into expressions. A row that has no term yet is absent.

#include "mfxform/frame/AffineSplit.hpp"
#include "mfxform/platform/math/SparseMatrix.hpp"

namespace mf::core {

/// Appends `+ factor * term`, or `- |factor| * term`. A first term keeps its sign in the factor.
void addScaledTerm(std::optional<Expression>& row, Expression const& term, double factor);

/// The same for a number.
void addConstantTerm(std::optional<Expression>& row, double number);

/// Appends each stored entry, times the term of its column, to its row, from left to right. A column
/// whose term is absent is passed over, as is a row past the end of `rows`.
void addMatrixTerms(OptionalExpressions& rows, math::core::SparseMatrix const& factors,
                    FunctionRef<std::optional<Expression>(std::size_t column)> termOf);

/// The same for a single column of constants.
void addConstantTerms(OptionalExpressions& rows, math::core::SparseMatrix const& constants);

} // namespace mf::core
