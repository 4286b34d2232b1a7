#include "mfxform/events/detail/EventLowering.hpp"
#include "mfxform/frame/ExemptValues.hpp"
#include "mfxform/frame/Provenance.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/FunctionExpansion.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/foundation/ScopedValue.hpp"
#include "mfxform/platform/system/SecondaryVariableFactory.hpp"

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
    HashSet<ValuePath> const exempt = exempt_values(system);
    bool exempted = false; // under a NoImplicitAsserts tag, or in a definition that is used under one
    Vector<Event> newEvents;
    auto const toVariable = [&](Expression const& e, Rewriter& recurse) {
        if (e.is(TagKind::NoImplicitAsserts)) {
            qvf::ScopedValue const inside(exempted, true);
            return recurse.operands(e);
        }
        // What moves out of an exempt update into its event and variable takes the exemption along.
        auto const keepExemption = [&](Expression const& part) {
            return exempted && !part.operands().empty() ? Tag(part, NoImplicitAsserts()) : part;
        };
        Update const update = e.get<Update>();
        Expression const& predicate = update.eventPredicate();
        require_instantaneous(event_predicate_instantaneity(predicate, system.notes()), predicate,
                              system.notes());

        Expression const y = factory(Discrete(Priority::High, keepExemption(update.initialValue()), {},
                                              event_variable_info(recurse.origin(), system.notes())));
        Expression const next = FunctionExpansion()(FunctionCall(update.func(), {y}));
        newEvents.push_back(Event(keepExemption(predicate), {Equation{y - Last(keepExemption(next))}}));
        return y;
    };
    Rewriter lowerUpdates(only(Kind::Update, TagKind::NoImplicitAsserts), toVariable, Visit::EveryOccurrence);
    System const lowered = mapSystem(system, lowerUpdates, Parts::Equations | Parts::ConstraintEquations);
    ValueMap values = exempt.empty()
                          ? mapValues(system.values(), lowerUpdates)
                          : transformValues(system.values(), [&](ValuePath const& path, Value const& value) {
                                qvf::ScopedValue const inside(exempted, exempt.contains(path));
                                return mapValue(value, lowerUpdates);
                            });
    // Observables come last, so that the numbers of the other updates stay as they were.
    System const observed = mapSystem(lowered, lowerUpdates, Parts::Observables);
    factory.incorporate(values);

    Vector<Event> events = map_predicates(system.events(), [&](Expression const& predicate) {
        return without_markers(predicate, system.notes());
    });
    events.append(newEvents);
    System const result = observed.withValues(values).withEvents(std::move(events));

    // An edge and a Last move their operands into caches, which must keep their exemption too. Tagging
    // the one makes no value exempt that was not, so the exempt values found once serve both.
    return with_exempt_operands(result, only(Kind::Edge, Kind::Last), Parts::Events);
}

} // namespace mf::core::events
