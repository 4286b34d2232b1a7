#pragma once

#include "mfxform/platform/system/Value.hpp"

namespace mf::core {

/// The expression for one element of a value: the element itself if the value is a ConstantValue
/// that has it, else `make_scalar_index`. It serves as the hook of LowerConstantScalarIndexing.
///
/// Throws std::out_of_range for a path that the map does not hold, and
/// lang::core::UnexpectedNonArrayType for a ConstantValue that is a scalar.
Expression resolve_constant_value_elements(ValueMap const& values, ValuePath const& path,
                                           std::size_t position);

} // namespace mf::core
