#pragma once

// The oracle for transforms that eliminate variables together with equations.

#include "support/Residuals.hpp"

namespace support {

/// `after` is well formed and has the solutions of `before`. For seeded random values of the retained
/// variables, and the values of the eliminated ones that follow from them:
///
/// - each scalar equation of `after` has the residual and the flags of one of `before`, in any order,
///   and all other equations of `before` are zero;
/// - observables, events, asserts and all other parts keep their values, as for `sameResiduals`, though
///   initial equations may have been appended.
///
/// Also, equations minus unknowns is unchanged, and a variable that has become an intermediate has kept
/// its type. A variable that is gone altogether is read from an observable that named it, or else from
/// its alias equations. Only then are the values confined, to those that satisfy the kept aliases.
///
/// For small systems: the cost is cubic in the number of aliases.
testing::AssertionResult sameSolutions(System const& before, System const& after,
                                       Provider const& provider = wave_provider());

/// The numbers of scalar equations and of scalar continuous variables.
std::size_t equation_count(System const& system, Provider const& provider = wave_provider());
std::size_t unknown_count(System const& system, Provider const& provider = wave_provider());

} // namespace support
