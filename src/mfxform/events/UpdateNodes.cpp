#include "mfxform/events/detail/EventLowering.hpp"
#include "mfxform/frame/Provenance.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/FunctionExpansion.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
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

/// An intermediate can hold an event operator too. Where a predicate uses such an intermediate, it gets
/// the definition instead, so that the operator is checked and lowered there.
class InstantsInlined {
public:
    explicit InstantsInlined(ValueMap const& values)
        : mValues(values),
          mHolds(holding(only(Kind::Edge, Kind::InitialEvent, Kind::Sample, TagKind::EventPredicate),
                         ValueLookup(values)))
    {
    }

    Expression operator()(Expression const& predicate) const
    {
        return rewrite(predicate, Kind::Reference, [&](Expression const& e, Rewriter& recurse) {
            Expression const* definition = intermediate_definition(mValues, e.path());
            return definition && mHolds(*definition) ? recurse(*definition) : e;
        });
    }

private:
    ValueMap const& mValues;
    ExpressionPredicate mHolds;
};

} // namespace

TransformInfo event_variable_info(OptionalOrigin const& origin, Notes const& notes)
{
    TransformInfo const located = make_transforminfo(TransformType::LowerEvents, origin, notes);
    return {located.type(), located.containerPath(), located.note(), {}, {}, {}, /*flag=*/true};
}

System with_updates_as_events(System const& system)
{
    auto factory = TracedSecondaryVariableFactory::build(system.values(), "update");
    InstantsInlined const inlined(system.values());
    Vector<Event> newEvents;
    auto const toVariable = [&](Expression const& e, Rewriter& recurse) {
        Update const update = e.get<Update>();
        Expression const predicate = inlined(update.eventPredicate());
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
    // Observables come last, so that the numbers of the other updates stay as they were.
    System const observed = mapSystem(lowered, lowerUpdates, Parts::Observables);
    factory.incorporate(values);

    Vector<Event> events = map_predicates(system.events(), [&](Expression const& predicate) {
        return without_markers(inlined(predicate), system.notes());
    });
    events.append(newEvents);
    return observed.withValues(SortValues{}(values)).withEvents(std::move(events));
}

} // namespace mf::core::events
