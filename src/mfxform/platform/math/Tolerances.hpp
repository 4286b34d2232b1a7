#pragma once

#include <limits>

/// The distance from 1.0 to the next larger double.
constexpr double qvf_get_eps()
{
    return std::numeric_limits<double>::epsilon();
}

/// Positive infinity.
constexpr double qvf_get_inf()
{
    return std::numeric_limits<double>::infinity();
}
