#pragma once

// Apply one mapping to every expression of a part of a system, and keep everything else.
//
// A mapping may have effects, such as naming new values, so the order of its calls is fixed: elements
// in their order, and within one the fields as each mapper says. No field is mapped twice.
// What the mapping leaves alone keeps sharing its storage with the input.

#include "mfxform/frame/ExpressionCallback.hpp"
#include "mfxform/frame/SystemParts.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core {

using Mapping = ExpressionCallback<Expression>;

/// The maximum, then the minimum.
std::optional<Range> mapRange(std::optional<Range> const& range, Mapping mapping);

/// Continuous and Discrete: range, initial value. DiscreteExplicit: initial value, update, range.
/// Delayed: expr, tau, hist, taumax.
Value mapValue(Value const& value, Mapping mapping);
ValueMap mapValues(ValueMap const& values, Mapping mapping);

/// The initial value, then the expression.
ObservableMap mapObservables(ObservableMap const& observables, Mapping mapping);

InstanceMap mapInstances(InstanceMap const& instances, Mapping mapping);

/// A mapping that looks up the values named, and goes into the definitions of intermediates, can give
/// their map as `lookedUp`: entries and definitions are then fetched ahead with the nodes.
Vector<Equation> mapEquations(Vector<Equation> const& equations, Mapping mapping,
                              ValueMap const* lookedUp = nullptr);
Vector<ConstraintEquation> mapConstraintEquations(Vector<ConstraintEquation> const& equations,
                                                  Mapping mapping, ValueMap const* lookedUp = nullptr);
Vector<InitialEquation> mapInitialEquations(Vector<InitialEquation> const& equations, Mapping mapping);

/// The predicate, the equations, the nested events, the else event.
Event mapEvent(Event const& event, Mapping mapping);
Vector<Event> mapEvents(Vector<Event> const& events, Mapping mapping);

Vector<Assert> mapAsserts(Vector<Assert> const& asserts, Mapping mapping);
Vector<Zc> mapZcs(Vector<Zc> const& zcs, Mapping mapping);

/// The chosen parts, in the order of `Parts`.
System mapSystem(System const& system, Mapping mapping, Parts parts = Parts::All);

/// Replaces each value by what `map` makes of it, in order, under the same path.
ValueMap transformValues(ValueMap const& values, FunctionRef<Value(ValuePath const&, Value const&)> map);

} // namespace mf::core
