#pragma once

#include "mfxform/platform/math/SparseMatrix.hpp"

#include <iosfwd>
#include <random>

namespace math::core {

void PrintTo(SparseMatrix const& matrix, std::ostream* out);

} // namespace math::core

namespace support {

/// A matrix written row by row; zeros are not stored.
math::core::SparseMatrix sparse_matrix(std::vector<std::vector<double>> const& rows);

/// Each position holds, with the given probability, one of the given values.
math::core::SparseMatrix random_matrix(std::mt19937& random, std::size_t rows, std::size_t columns,
                                       double density, std::vector<double> const& values);

/// The largest magnitude of an entry, or NaN if there is one.
double largest(math::core::SparseMatrix const& matrix);

/// The equations of an RC ladder, component by component, with a potential and a current for every pin.
///
/// One long row sums the currents to ground, and the ground potential occurs in every section. The first
/// `sections` rows are the capacitors' differential equations, without their derivatives, and the first
/// `sections` columns their voltages. The matrix is square, with `ladderSectionSize` rows per section and
/// six more.
math::core::SparseMatrix ladder_matrix(std::size_t sections, double resistance = 2.0);
inline constexpr std::size_t ladderSectionSize = 12;

/// Rows and columns in a random order, the same on every run, but for the first `fixed` of each.
math::core::SparseMatrix shuffled(math::core::SparseMatrix const& matrix, std::size_t fixed = 0);

} // namespace support
