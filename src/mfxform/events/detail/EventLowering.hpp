#pragma once

// The stages of LowerEvents.

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core::events {

/// When a predicate can be true. The three form a logic in which `meet` is "and" and `join` is "or".
enum class Instantaneity {
    Instantaneous, ///< at isolated instants at most
    Indeterminate,
    CoInstantaneous, ///< at all but isolated instants
};

constexpr Instantaneity meet(Instantaneity a, Instantaneity b)
{
    return a < b ? a : b;
}

constexpr Instantaneity join(Instantaneity a, Instantaneity b)
{
    return a < b ? b : a;
}

constexpr Instantaneity complement(Instantaneity a)
{
    return static_cast<Instantaneity>(static_cast<int>(Instantaneity::CoInstantaneous) - static_cast<int>(a));
}

/// Refuses an event operator inside an Edge, a Last or a predicate marker. `around` is the place to
/// point at if the predicate gives none.
void check_event_predicate_nesting(Expression const& predicate, Notes const& notes,
                                   OptionalOrigin const& around = {});

/// Checks the nesting first.
Instantaneity event_predicate_instantaneity(Expression const& predicate, Notes const& notes);

void require_instantaneous(Instantaneity instantaneity, Expression const& predicate, Notes const& notes);

/// The record of a variable that stands for an event operator.
TransformInfo event_variable_info(OptionalOrigin const& origin, Notes const& notes);

/// Replaces each Update node by a new variable with an event of its own, and spells out the predicate
/// markers. The values keep their order, with the new variables behind them; they are not sorted.
System with_updates_as_events(System const& system);

/// The next value of a variable, and the places of its first assignment's two sides.
struct Assignment {
    Expression value;
    OptionalOrigin targetOrigin;
    OptionalOrigin valueOrigin;
};

using UpdateList = qvf::SequenceMap<ValuePath, Assignment>;

/// One top-level event with all that lies below it.
struct EventRecord {
    std::vector<ValuePath> variables;
    /// True when the tree runs one of its equations.
    Expression indicator;
};

struct EventUpdates {
    UpdateList updates;
    std::vector<EventRecord> records;
    std::optional<ValuePath> initialEvent;

    /// A variable that no event assigns keeps its value.
    Expression nextValue(ValuePath const& variable) const
    {
        Assignment const* assignment = updates.find(variable);
        return assignment ? assignment->value : variable;
    }
};

/// Checks the events and folds their assignments into conditionals. The variables that predicates and
/// nested Last nodes need are appended to `values`, which `types` must read live. Without
/// `plainEdgeCache`, the cache of an edge makes no zero crossings.
EventUpdates buildEventUpdates(ValueMap& values, Vector<Event> const& events, Notes const& notes,
                               ExpressionType const& types, bool plainEdgeCache);

/// Throws the diagnostic for an assignment to something that events cannot assign.
[[noreturn]] void refuse_target(ValuePath const& target, Assignment const& assignment, Notes const& notes);

/// The events with the predicates that an impulse sees. New intermediates are appended to `values`.
Vector<Event> analyze_event_predicates(Vector<Event> const& events, ValueMap& values,
                                       ExpressionType const& types, Notes const& notes);

/// The events with each predicate mapped: an event's own, then those nested in it, then its else event's.
Vector<Event> map_predicates(Vector<Event> const& events, FunctionRef<Expression(Expression const&)> mapping);

} // namespace mf::core::events
