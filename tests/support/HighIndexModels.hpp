#pragma once

// Models whose differential index is above 1. Where there are several parts, a number follows each name.

#include "support/Model.hpp"

namespace support {

/// x' = z, y' + y + z = 0, y = x^3: index 2. It starts at x = y = 1.
Model nonlinear_index_two(std::size_t copies = 1);

/// x' = v, 2 v' = f, x = position: index 3.
Model mass_on_path(Expression const& position);

/// Cartesian pendulums of unit length, mass and gravity, each hanging from the one before: index 3.
/// Each has the position x, y, the velocity u, v and the tension `lambda`, and starts level, at rest.
Model pendulum_chain(std::size_t links = 1);

/// Capacitors of 1 and 2 farads in a loop with a source: v1' = i, 2 v2' = i, v1 + v2 = source. Index 2.
Model capacitor_loop(Expression const& source);

} // namespace support
