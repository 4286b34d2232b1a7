#pragma once

#include "mfxform/platform/foundation/Positive.hpp"

namespace mf::core {

/// The absolute tolerance of a new variable that has none to inherit.
inline constexpr double defaultAbstol = 1e-6;

/// Throws qvf::Positive<double>::NonPositiveValueFound for zero, a negative number or NaN.
inline double check_positive(double number)
{
    return qvf::Positive<double>(number);
}

} // namespace mf::core
