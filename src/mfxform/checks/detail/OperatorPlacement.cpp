/*
 * Checks where a system's operators stand, reading the system and changing nothing in it. The
 * check of dynamic operators walks the system part by part, with a visitor that carries the set of
 * kinds refused in that part; the visitors are built around one NoDynamicVisitor, which also
 * serves alone for values, initial values and events. The check of instantaneous operators instead
 * gathers expressions into one list and searches them together, so that its message can name
 * several places at once. Neither check needs the other to have run.
 */
#include "mfxform/checks/detail/OperatorPlacement.hpp"

#include "mfxform/checks/detail/ExpressionSemantics.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/system/Propagators.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"

namespace mf::core::checks {
namespace {

constexpr KindSet derivatives = only(Kind::Der, Kind::Dot);
constexpr KindSet instantaneous = only(Kind::Edge, Kind::InitialEvent, Kind::Sample);

FindExpressions finder_of(KindSet kinds)
{
    FindExpressions finder;
    finder.selector([kinds](Expression const& e) { return e.is(kinds); });
    return finder;
}

Causes places_in(Expression const& e, FindExpressions const& finder)
{
    FindExpressions::Origins origins;
    finder(e, origins);
    return {origins.begin(), origins.end()};
}

void check_value_definitions(System const& system, NoDynamicVisitor& noDynamic)
{
    // The map tells in O(1) when none of its values has anything to check.
    if (!may_hold(system.values(), noDynamic.handled()) && !may_hold<DerivedParameter>(system.values()))
        return;
    // Intermediates are passed over here, since the visitor looks into them from the expressions
    // that refer to them. A derived parameter gets a second test, because Time is refused in its
    // definition as well.
    for (auto const& [path, value] : system.values()) {
        // The kinds beside each value spare most of them a visit to their scattered contents.
        if (!value.is<Intermediate>() && value.contains(noDynamic.handled()))
            for_each_expression(value, noDynamic);
        if (value.is<DerivedParameter>() && value.definition()->contains(Kind::Time))
            throw_message(not_allowed(Kind::Time), system.notes(),
                          places_in(*value.definition(), finder_of(Kind::Time)));
    }
}

/// The expressions that must have a value at all times, not just at events.
Expressions lasting_expressions(System const& system)
{
    // An intermediate is not listed for its own sake: the search in check_instantaneous_operators
    // follows references into it, so one that nothing listed refers to is not searched.
    Expressions found;
    auto const add = [&](Expression const& e) { found.push_back(e); };
    for (auto const& [path, value] : system.values()) {
        if (Variable const* variable = value.asVariable())
            add(variable->initial_value());
        else if (!value.is<Intermediate>())
            for_each_expression(value, add);
        if (auto const* updated = value.getIf<DiscreteExplicit>())
            add(updated->update());
    }
    for_each_expression(system, add,
                        Parts::Observables | Parts::Equations | Parts::InitialEquations | Parts::Asserts |
                            Parts::Zcs);
    return found;
}

} // namespace

void check_dynamic_operators(System const& system, ExpressionVariability const& variability,
                             bool disallowTransferFunctions)
{
    bool const followsReferences = holds_intermediates(system.values());
    NoDynamicVisitor noDynamic(system, followsReferences);
    // What the caller disallows is added to each part's own set here, so that with
    // `disallowTransferFunctions` even the visitor for equations, whose own set is empty, refuses
    // a TransferFunction.
    auto const refusing = [&](KindSet kinds) {
        return ExpressionSemanticVisitor(system, variability, noDynamic,
                                         disallowTransferFunctions ? kinds | Kind::TransferFunction : kinds,
                                         followsReferences);
    };
    auto inEquation = refusing({});
    auto inObservable = refusing(derivatives);
    auto inConstraint = refusing(derivatives | Kind::SubsystemReference);
    // Unlike an observable, an initial equation may hold Der and Dot as far as this set goes;
    // Integ and Delay are refused here but not by the set for observables.
    auto inInitialEquation = refusing(only(Kind::TransferFunction, Kind::Integ, Kind::Delay));

    // The map tells in O(1) when no observable holds anything to check: they are large records.
    if (may_hold(system.observables(), inObservable.handled() | noDynamic.handled()))
        for (auto const& [path, observable] : system.observables()) {
            // The kinds beside the observable spare most expressions a visit to their scattered nodes.
            if (observable.contains(inObservable.handled()))
                inObservable(observable.expression());
            noDynamic(observable.initial_value());
        }
    check_value_definitions(system, noDynamic);
    for (Assert const& check : system.asserts())
        inEquation.checkAssert(check);
    for_each_expression(system, inEquation, Parts::Equations);
    for_each_expression(system, inConstraint, Parts::ConstraintEquations);
    for_each_expression(system, inInitialEquation, Parts::InitialEquations);
    for_each_expression(system, noDynamic, Parts::Events);
    for_each_expression(system, inEquation, Parts::Zcs);
}

void check_instantaneous_operators(System const& system)
{
    // A first walk over the kinds alone. If it meets no such operator outside the events, the list
    // stays empty and the costlier search for places is spared.
    bool holdsAny = false;
    for_each_expression(system, {instantaneous, [&](Expression const&) { holdsAny = true; }},
                        all_but(Parts::Events));
    Expressions const searched = holdsAny ? lasting_expressions(system) : Expressions();
    if (searched.empty())
        return;

    FindExpressions finder = finder_of(instantaneous);
    finder.propagator(find_expressions::intermediate_propagator(system));
    // Replaces the finder's way down into operands. It stops at an Update, so an Edge below one is
    // not reported, while the same Edge as an operand of a sum is. Calling `find` again, rather
    // than looping here, keeps the selector and the propagator at work on each operand.
    finder.recursor([](FindExpressions const& find, Expression const& e, FindExpressions::Origins& origins) {
        if (!e.is(Kind::Update))
            for (Expression const& operand : e.operands())
                find(operand, origins);
    });
    // One search for all, so that what they share is searched once.
    if (Causes const places = places_in(Join(searched), finder); !places.empty())
        throw_message(xform_message("InstantaneousOperatorFound"), system.notes(), places);
}

} // namespace mf::core::checks
