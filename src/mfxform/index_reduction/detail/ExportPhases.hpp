#pragma once

// The phases that turn a matched graph back into a system, in their order. One that returns nothing
// has given up. New values go behind the old ones; they are sorted once, at the end.

#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/index_reduction/BipartiteGraph.hpp"
#include "mfxform/platform/system/SecondaryVariableFactory.hpp"

namespace mf::core::index_reduction {

using PathSet = BipartiteGraph::PathSet;

/// Whether a system of index 2 is so linear that the solver can reduce it by itself, at run time.
bool is_left_to_solver(BipartiteGraph const& graph);

/// All equations with all their derivatives, made square by the method of Mattsson and Söderlind: as
/// many Dots become algebraic variables as there are new equations. The choice is made once and for
/// all, so only literal coefficients can serve as pivots.
std::optional<System> with_dummy_derivatives(BipartiteGraph const& graph);

/// The highest derivative of each equation, and its lower ones as constraint equations.
System with_constraint_equations(BipartiteGraph const& graph);

/// The Dot of an input becomes that of a new variable, which an equation ties to the input.
std::optional<System> tie_input_derivatives(System const& system, Provider const& provider,
                                            PathSet& inputDerivatives);

/// Leaves first derivatives only, through a chain of new variables for each variable with higher ones.
System reduce_derivative_orders(System const& system, PathSet& inputDerivatives);

/// Gives a variable to the Dot of each input derivative that is repeated in all equations that hold it.
System replace_repeated_input_dots(System const& system, Provider const& provider,
                                   PathSet const& inputDerivatives);

/// Gives variables to Dots until as many equations hold one as there are variables under one.
std::optional<System> replace_surplus_dots(System const& system, Provider const& provider);

/// The system with its equations normalised, if its mass matrix is square and structurally regular,
/// whichever branches the conditionals take.
std::optional<System> with_checked_mass_matrix(System const& system, Provider const& provider);

// What the phases share

/// A variable that stands for an input, or for a derivative of `source`, whose tolerance it inherits.
Value derived_variable(ValueMap const& values, ValuePath const& source);

/// The intermediates lose their origins, changed or not.
ValueMap map_intermediates(ValueMap const& values, Mapping mapping);

/// The kinds of node through which a Dot can come into an expression: references only if some
/// intermediate holds one.
KindSet ways_to_a_dot(ValueMap const& values);

} // namespace mf::core::index_reduction
