#pragma once

#include <cstdint>
#include <iosfwd>

namespace mf::core::variability {

/// When a value can change, from never to all the time. Variabilities compare by number.
enum class Id : std::uint8_t { Constant = 0, Parametric, Discrete, Mode, Continuous };

std::ostream& operator<<(std::ostream& out, Id id);

} // namespace mf::core::variability

namespace mf::core {

using Variability = variability::Id;

} // namespace mf::core
