/*
 * Shows the expressions of a system to a visitor without changing anything. for_each_expression
 * goes through the chosen parts in a fixed order, fetches records ahead, and hands each to the
 * overload of visit_record that knows where its expressions are. Summaries of the kinds held let
 * it pass over whole maps and single records. contains_any is the same walk with a visitor that
 * only sets a flag.
 */
#include "mfxform/frame/SystemWalk.hpp"

#include "mfxform/platform/system/ReadAhead.hpp"

namespace mf::core {
namespace {

using Visitor = ExpressionCallback<void>;

// Serves the records that have no overload of their own and hold one expression: the three lists
// of equations and the zcs.
void visit_record(auto const& record, Visitor visitor)
{
    if (record.contains(visitor.handled()))
        visitor(record.expression());
}

void visit_record(ValueMap::value_type const& entry, Visitor visitor)
{
    if (entry.second.contains(visitor.handled()))
        for_each_expression(entry.second, visitor);
}

void visit_record(ObservableMap::value_type const& entry, Visitor visitor)
{
    if (!entry.second.contains(visitor.handled()))
        return;
    // mapObservables takes these two in the opposite order, so a visitor and a mapping that count
    // expressions do not agree on their numbers.
    visitor(entry.second.expression());
    visitor(entry.second.initial_value());
}

void visit_record(InstanceMap::value_type const& entry, Visitor visitor)
{
    for (InstanceArgument const& argument : entry.second.initList())
        visitor(argument.value());
}

void visit_record(Event const& tree, Visitor visitor)
{
    for (Event const& event : tree) {
        visitor(event.predicate());
        for (Equation const& equation : event.equations())
            visit_record(equation, visitor);
    }
}

void visit_record(Assert const& check, Visitor visitor)
{
    visitor(check.pred());
}

} // namespace

void for_each_expression(System const& system, Visitor visitor, Parts parts)
{
    // Only a visitor that handles references can go on to look up values, so only then is the map
    // given for fetching ahead.
    ValueMap const* const lookedUp = visitor.handled().overlaps(Kind::Reference) ? &system.values() : nullptr;
    auto const visit = [&](Parts part, auto const& records) {
        if (!includes(parts, part))
            return;
        for (auto const& record : records) {
            read_ahead(records, record, visitor.handled(), lookedUp);
            visit_record(record, visitor);
        }
    };
    // Both maps tell whether any record holds a kind: a pass that is after a few kinds need not read
    // them all, observables least, which are large records.
    if (may_hold(system.values(), visitor.handled()))
        visit(Parts::Values, system.values());
    if (may_hold(system.observables(), visitor.handled()))
        visit(Parts::Observables, system.observables());
    visit(Parts::InstanceArguments, system.subsystemInstances());
    visit(Parts::Equations, system.equations());
    visit(Parts::ConstraintEquations, system.constraint_equations());
    visit(Parts::InitialEquations, system.initial_equations());
    visit(Parts::Events, system.events());
    visit(Parts::Asserts, system.asserts());
    visit(Parts::Zcs, system.zcs());
}

bool contains_any(System const& system, KindSet kinds, Parts parts)
{
    bool found = false;
    // A visitor cannot end the walk, so the remaining records are still gone through after the
    // first hit.
    for_each_expression(system, {kinds, [&](Expression const&) { found = true; }}, parts);
    return found;
}

} // namespace mf::core
