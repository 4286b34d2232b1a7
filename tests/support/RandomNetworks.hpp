#pragma once

#include "mfxform/platform/system/System.hpp"

namespace support {

using namespace mf::core;

/// A small, square and regular system with much to eliminate, its equations in random order.
///
/// It has states, aliases with factors, linear sums and loops, nonlinear and parametric branches, vectors,
/// and physical signals. Some variables have a priority, a range or the interface flag. Intermediates,
/// observables, asserts, events, initial equations and zero crossings use variables of all sorts.
System random_network(std::uint64_t seed);

/// Runs `check` for the seeds 0 to `count` - 1. A failure shows the seed and the model, and ends the run.
void for_random_networks(std::size_t count, FunctionRef<void(System const&)> check);

} // namespace support
