#include "mfxform/events/detail/EventLowering.hpp"
#include "mfxform/frame/Provenance.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/FunctionExpansion.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/SecondaryVariableFactory.hpp"
#include "mfxform/values/SortValues.hpp"

namespace mf::core::events {
namespace {

/// A marked condition fires when it becomes true, and at the start if it holds already.
Expression without_markers(Expression const& predicate, Notes const& notes)
{
    if (!predicate.contains(TagKind::EventPredicate))
        return predicate;
    OptionalOrigin latest; // the origin entered last, whether or not it encloses the marker
    return rewrite(predicate, only(TagKind::Origin, TagKind::EventPredicate),
                   [&](Expression const& e, Rewriter& recurse) {
                       Tag const tag = e.get<Tag>();
                       if (tag.data().isOrigin()) {
                           latest = tag.data().get<Origin>();
                           return recurse.operands(e);
                       }
                       check_event_predicate_nesting(e, notes, latest);
                       return Edge(tag.in()) || (InitialEvent() && tag.in());
                   });
}

} // namespace

TransformInfo event_variable_info(OptionalOrigin const& origin, Notes const& notes)
{
    TransformInfo const located = make_transforminfo(TransformType::LowerEvents, origin, notes);
    return {located.type(), located.containerPath(), located.note(), {}, {}, {}, /*flag=*/true};
}

System with_updates_as_events(System const& system)
{
    auto factory = TracedSecondaryVariableFactory::build(system.values(), "update");
    Vector<Event> newEvents;
    auto const toVariable = [&](Expression const& e, Rewriter& recurse) {
        Update const update = e.get<Update>();
        Expression const& predicate = update.eventPredicate();
        require_instantaneous(event_predicate_instantaneity(predicate, system.notes()), predicate,
                              system.notes());

        Expression const y = factory(Discrete(Priority::High, update.initialValue(), {},
                                              event_variable_info(recurse.origin(), system.notes())));
        newEvents.push_back(
            Event(predicate, {Equation{y - Last(FunctionExpansion()(FunctionCall(update.func(), {y})))}}));
        return y;
    };
    Rewriter lowerUpdates(Kind::Update, toVariable, Visit::EveryOccurrence);
    System const lowered = mapSystem(system, lowerUpdates, Parts::Equations | Parts::ConstraintEquations);
    ValueMap values = mapValues(system.values(), lowerUpdates);
    factory.incorporate(values);

    Vector<Event> events = map_predicates(system.events(), [&](Expression const& predicate) {
        return without_markers(predicate, system.notes());
    });
    events.append(newEvents);
    return lowered.withValues(SortValues{}(values)).withEvents(std::move(events));
}

} // namespace mf::core::events
