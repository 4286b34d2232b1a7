#pragma once

#include "mfxform/platform/lang/Constant.hpp"
#include "mfxform/platform/lang/Operators.hpp"

#include <limits>
#include <optional>
#include <span>

/// The operators and array operations of the language, on constants.
///
/// Every function is defined for all values of well-typed operands: reals follow IEEE, integers wrap
/// around, and a bad index reads NaN (zero or false from an array that cannot hold NaN). A caller
/// that wants an error instead asks `domain_error` or `index_error` first. Shapes that do not fit
/// together throw a MessageException.
namespace lang::core::arithmetic {

using Operands = std::span<Constant const>;

/// The result is an array if any operand is one. It has the size of the first operand with other
/// than one element, else that of the first array. Max and Min pass over NaN.
Constant operate(op::Id id, Operands operands);

/// A 1x1 array. All and Any are logical, and Sum and Product of logicals real; otherwise the
/// element type stays.
Constant accumulate(accum::Id id, Constant const& array);

/// The linear position of the first greatest or least element that is not NaN, as a 1x1 index
/// array; 0 if there is none.
Constant extremum(extrema::Id id, Constant const& array);

/// The same shape with other elements. What is not zero is true. A real is cut toward zero; as an
/// int32 it saturates and NaN gives 0. What no index can hold stays out of every array's range.
Constant convert(Constant const& constant, type::Id base);

/// The constant with the element type of `type`, and repeated to its shape if it has one element.
Constant conform(Constant const& constant, Type const& type);

/// Chooses element by element, broadcasting like an operator.
Constant select(Constant const& condition, Constant const& whereTrue, Constant const& whereFalse);

/// A column of `count` indices.
Constant colon(std::uint64_t first, std::int64_t step, std::size_t count);

/// Real, with ones where the row equals the column, on every page.
Constant eye(ArraySize const& size);

/// Dimension 0 stacks rows and 1 joins columns. A scalar counts as 1x1.
Constant concatenate(Operands parts, std::size_t dimension);

/// `counts[d]` copies side by side along each dimension `d`.
Constant repmat(Constant const& tile, ArraySize const& counts);

/// The three ways to index. Indices count from 0 and may be of any numeric kind. There is one per
/// dimension, and the last runs over all remaining dimensions.
/// @{

/// The scalar at one place.
Constant scalar_index(Constant const& base, Operands indices);

/// The array of all combinations: its extents are the element counts of the indices.
Constant array_index(Constant const& base, Operands indices);

/// The array of the elements at these linear positions, shaped like them.
Constant block_index(Constant const& base, Constant const& positions);

/// @}

/// The position that an index leads to if it is out of range or no whole number.
inline constexpr std::size_t nowhere = std::numeric_limits<std::size_t>::max();

std::size_t checked_position(double index, std::size_t extent);

/// The linear position that element `i` of an indexing reads. There is one extent for each index.
std::size_t source_position(std::size_t i, Operands indices, std::span<std::size_t const> extents);

/// Names the first index that is out of range or no whole number.
std::optional<qvf::Message> index_error(ArraySize const& size, Operands indices);

/// The conditions under which an operator has a finite real result. NaN meets only those that
/// merely exclude a point.
enum class Domain {
    NonzeroDivisor,    ///< x/y: y != 0
    RealPower,         ///< x^y: x >= 0 or y is whole
    FinitePower,       ///< x^y: x != 0 or y >= 0
    NonnegativeRoot,   ///< sqrt(x): x >= 0
    PositiveLogarithm, ///< log(x), log10(x): x > 0
    UnitInterval,      ///< asin(x), acos(x): |x| <= 1
};

/// The conditions that an operator's operands must meet; none for most.
std::span<Domain const> domains(op::Id id);

/// Tells the modeller that the operator's condition does not hold.
qvf::Message domain_message(op::Id id, Domain domain);

/// The message of the first condition that some element fails.
std::optional<qvf::Message> domain_error(op::Id id, Operands operands);

} // namespace lang::core::arithmetic
