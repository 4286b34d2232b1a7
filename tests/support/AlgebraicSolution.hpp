#pragma once

#include "support/Point.hpp"

namespace support {

/// The point at which a small system without Dots holds. It must be square and regular, and linear but for
/// variables that are given by others; else std::runtime_error is thrown.
Point algebraic_solution(System const& system);

} // namespace support
