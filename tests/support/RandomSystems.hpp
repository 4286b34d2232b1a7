#pragma once

#include "support/RandomExpressions.hpp"

namespace support {

/// A small, well-formed system in which every part but the instances holds random expressions. It has
/// all twelve kinds of value, in dependency order; some are equal to others, and some unused. It need
/// not be square or solvable.
System random_system(std::uint64_t seed, RandomOptions const& options = {.depth = 3});

/// Such a system with two instances of another. They agree on some arguments and differ in others, and
/// the top's equations use their interface variable.
SystemBundle random_bundle(std::uint64_t seed, RandomOptions const& options = {.depth = 3});

/// Run `check` for the seeds 0 to `count` - 1. A failure shows the seed and the model, and ends the run.
void for_random_systems(std::size_t count, FunctionRef<void(System const&)> check);
void for_random_bundles(std::size_t count, FunctionRef<void(SystemBundle const&)> check);

} // namespace support
