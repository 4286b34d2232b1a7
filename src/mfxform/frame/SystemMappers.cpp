/*
 * Applies a mapping to the expressions of a system's parts and rebuilds only what it changed.
 * mapSystem hands each chosen part to its mapper; lists and maps start as a copy of the input, and
 * single elements are replaced when the mapping returns another node. Change is detected by
 * identity, not by comparing content, and passes upwards: an element that comes back as the same
 * record lets its list come back as the same list. The mapping may have effects, so the order of
 * evaluation matters throughout.
 */
#include "mfxform/frame/SystemMappers.hpp"

#include "mfxform/platform/foundation/StackGuard.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"

namespace mf::core {
namespace {

/// A mapping that notes whether it has changed anything.
class Tracked {
public:
    // The callback made from a Tracked has to reach this very object and not a copy, since the
    // caller reads changed() from it afterwards.
    explicit Tracked(Mapping mapping) : mMapping(mapping) {}

    Expression operator()(Expression const& e)
    {
        Expression mapped = mMapping(e);
        // The flag gathers over all calls, so one changed expression marks a record that has
        // several.
        mChanged |= !mapped.isSameNode(e);
        return mapped;
    }

    // The wrapper answers for the same kinds as the mapping inside it, so that putting it in
    // between alters no choice of what to skip.
    KindSet handled() const { return mMapping.handled(); }
    bool changed() const { return mChanged; }

private:
    Mapping mMapping;
    bool mChanged = false;
};

template <class Record>
Vector<Record> map_expressions(Vector<Record> const& records, Mapping mapping,
                               ValueMap const* lookedUp = nullptr)
{
    // Without a replacement this copy goes back as it is. mapEvent relies on that when it asks
    // whether the mapped equations still share their elements with the old ones.
    Vector<Record> result = records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        read_ahead(records, records[i], mapping.handled(), lookedUp);
        // A record that holds none of the handled kinds is passed over before the mapping is
        // called, so the mapping has no effects for it either.
        if (!records[i].contains(mapping.handled()))
            continue;
        if (Expression mapped = mapping(records[i].expression()); !mapped.isSameNode(records[i].expression()))
            result.replace(i, records[i].withExpression(std::move(mapped)));
    }
    return result;
}

bool may_contain(Observable const& observable, KindSet kinds)
{
    return observable.contains(kinds);
}

// Instances are never skipped: their arguments are all mapped, and only the tracked flag decides
// whether the entry is replaced.
bool may_contain(SubsystemInstance const&, KindSet)
{
    return true;
}

template <class Key, class Record, class MapRecord>
qvf::SequenceMap<Key, Record> map_entries(qvf::SequenceMap<Key, Record> const& entries, Mapping mapping,
                                          MapRecord mapRecord)
{
    qvf::SequenceMap<Key, Record> result = entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        read_ahead(entries, entries.nth(i), mapping.handled());
        if (!may_contain(entries.nth(i).second, mapping.handled()))
            continue;
        // A fresh tracker for each entry keeps a change in one from causing the replacement of the
        // next.
        Tracked tracked(mapping);
        if (Record mapped = mapRecord(entries.nth(i).second, tracked); tracked.changed())
            result.replaceAt(i, std::move(mapped));
    }
    return result;
}

struct ContentMapper {
    Mapping mapping;

    /// The kinds without expressions.
    template <class Content>
    Content const& operator()(Content const& content) const
    {
        // A kind that gains expressions lands here and passes through unmapped until it has an
        // overload of its own.
        return content;
    }

    template <ValueKind K>
    DefinedValue<K> operator()(DefinedValue<K> const& value) const
    {
        return DefinedValue<K>(mapping(value.expression()), value.origin());
    }

    Mode operator()(Mode const& mode) const { return Mode(mapping(mode.expression()), mode.origins()); }
    // The inner call runs first, so the range is mapped before the initial value. DiscreteExplicit
    // below takes its range last instead, and the difference shows to a mapping that numbers what
    // it makes.
    Continuous operator()(Continuous const& variable) const { return initialValue(range(variable)); }
    Discrete operator()(Discrete const& variable) const { return initialValue(range(variable)); }

    DiscreteExplicit operator()(DiscreteExplicit const& variable) const
    {
        DiscreteExplicit const started = initialValue(variable);
        return range(started.withUpdate(mapping(variable.update())));
    }

    // Braces evaluate from left to right.
    Delayed operator()(Delayed const& delayed) const
    {
        return Delayed{mapping(delayed.expr()), mapping(delayed.tau()), mapping(delayed.hist()),
                       mapping(delayed.taumax()), delayed.origin()};
    }

    template <class Kind>
    Kind range(Kind const& variable) const
    {
        // A variable without a range keeps having none, and the mapping is not called for it.
        return variable.withInitialRange(mapRange(variable.initial_range(), mapping));
    }

    template <class Kind>
    Kind initialValue(Kind const& variable) const
    {
        return variable.withInitialValue(mapping(variable.initial_value()));
    }
};

} // namespace

std::optional<Range> mapRange(std::optional<Range> const& range, Mapping mapping)
{
    if (!range)
        return std::nullopt;
    // Function arguments are evaluated in no fixed order, so the maximum is mapped in a statement
    // of its own before the minimum.
    Expression max = mapping(range->max());
    return Range(mapping(range->min()), std::move(max));
}

Value mapValue(Value const& value, Mapping mapping)
{
    if (!value.contains(mapping.handled()))
        return value;
    return value.visit([&](auto const& content) {
        Tracked tracked(mapping);
        // The reference binds either to a rebuilt value, whose life it extends, or to the content
        // itself for a kind without expressions.
        auto const& mapped = ContentMapper{tracked}(content);
        // Handing back the input when nothing changed is what lets mapValues see the same value
        // and leave the entry alone.
        return tracked.changed() ? Value(mapped) : value;
    });
}

ValueMap mapValues(ValueMap const& values, Mapping mapping)
{
    // The map tells in O(1) when no value holds what the mapping is after, and no entry need be read.
    if (!may_hold(values, mapping.handled()))
        return values;
    ValueMap result = values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        read_ahead(values, values.nth(i), mapping.handled());
        if (Value const& value = values.nth(i).second; value.contains(mapping.handled()))
            if (Value mapped = mapValue(value, mapping); !mapped.isSameValue(value))
                result.replaceAt(i, std::move(mapped));
    }
    return result;
}

// There are no kinds to filter by here, so the callback sees every entry, unlike in mapValues. An
// entry is still left in place if the callback returns the value it was given.
ValueMap transformValues(ValueMap const& values, FunctionRef<Value(ValuePath const&, Value const&)> map)
{
    ValueMap result = values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Each value is read and copied, which writes to its block.
        fetch_ahead(values, i, 16, [](auto const& entry) { entry.second.prefetch(); });
        auto const& [path, value] = values.nth(i);
        if (Value mapped = map(path, value); !mapped.isSameValue(value))
            result.replaceAt(i, std::move(mapped));
    }
    return result;
}

ObservableMap mapObservables(ObservableMap const& observables, Mapping mapping)
{
    // So does this one, whose records are large.
    if (!may_hold(observables, mapping.handled()))
        return observables;
    return map_entries(observables, mapping, [](Observable const& observable, Mapping map) {
        Observable const started = observable.withInitialValue(map(observable.initial_value()));
        return started.withExpression(map(observable.expression()));
    });
}

InstanceMap mapInstances(InstanceMap const& instances, Mapping mapping)
{
    return map_entries(instances, mapping, [](SubsystemInstance const& instance, Mapping map) {
        // The argument list is built anew even if no argument changes; map_entries then discards
        // the result and keeps the old instance.
        Vector<InstanceArgument> arguments;
        for (InstanceArgument const& argument : instance.initList())
            arguments.emplace_back(argument.name(), map(argument.value()));
        return instance.withInitList(std::move(arguments));
    });
}

Vector<Equation> mapEquations(Vector<Equation> const& equations, Mapping mapping, ValueMap const* lookedUp)
{
    return map_expressions(equations, mapping, lookedUp);
}

Vector<ConstraintEquation> mapConstraintEquations(Vector<ConstraintEquation> const& equations,
                                                  Mapping mapping, ValueMap const* lookedUp)
{
    return map_expressions(equations, mapping, lookedUp);
}

Vector<InitialEquation> mapInitialEquations(Vector<InitialEquation> const& equations, Mapping mapping)
{
    return map_expressions(equations, mapping);
}

// What a mapping leaves as it was comes back as the same record and the same list, so that an
// unchanged part of a system costs neither a copy now nor its freeing later.

Event mapEvent(Event const& event, Mapping mapping)
{
    // Events nest through mapEvents and through their else events, so the recursion is as deep as
    // the event tree.
    return qvf::with_stack_room([&] {
        // In the order of the event's parts, which a mapping that makes names can depend on.
        Expression predicate = mapping(event.predicate());
        Vector<Equation> equations = mapEquations(event.equations(), mapping);
        Vector<Event> nestedEvents = mapEvents(event.nestedEvents(), mapping);
        auto const& otherwise = event.elseEvent();
        std::optional<Event> mappedElse =
            otherwise ? std::optional(mapEvent(*otherwise, mapping)) : std::nullopt;
        // All four parts must be the old ones for the event to be returned itself. One new node in
        // a nested event is enough to rebuild each event on the way up to the root, while its
        // untouched siblings stay shared.
        if (predicate.isSameNode(event.predicate()) && equations.sharesElementsWith(event.equations()) &&
            nestedEvents.sharesElementsWith(event.nestedEvents()) &&
            (!otherwise || mappedElse->isSameEvent(*otherwise)))
            return event;
        return Event{std::move(predicate), std::move(equations), std::move(nestedEvents), mappedElse};
    });
}

Vector<Event> mapEvents(Vector<Event> const& events, Mapping mapping)
{
    Vector<Event> result;
    bool changed = false;
    for (Event const& event : events) {
        result.push_back(mapEvent(event, mapping));
        // This test works because mapEvent returns its very argument when nothing below it
        // changed.
        changed = changed || !result.back().isSameEvent(event);
    }
    return changed ? result : events;
}

Vector<Assert> mapAsserts(Vector<Assert> const& asserts, Mapping mapping)
{
    Vector<Assert> result;
    bool changed = false;
    for (Assert const& check : asserts) {
        Expression pred = mapping(check.pred());
        // The comparison has to come before the predicate is moved from in the next statement.
        bool const same = pred.isSameNode(check.pred());
        result.push_back(same ? check : check.withPred(std::move(pred)));
        changed = changed || !same;
    }
    return changed ? result : asserts;
}

Vector<Zc> mapZcs(Vector<Zc> const& zcs, Mapping mapping)
{
    return map_expressions(zcs, mapping);
}

System mapSystem(System const& system, Mapping mapping, Parts parts)
{
    // A part that was not chosen is copied over without a call of the mapping.
    auto const mapped = [&](Parts part, auto const& content, auto mapper) {
        return includes(parts, part) ? mapper(content, mapping) : content;
    };
    // A function passed by name does not carry its default arguments, so mapEquations could not be
    // called with two arguments through the helper above. This lambda can, and serves every list
    // of records with one expression each.
    auto const records = [](auto const& content, Mapping mapping) {
        return map_expressions(content, mapping);
    };
    // Braces evaluate their elements from left to right, which maps the parts in the order of
    // Parts. Parentheses would leave that order open.
    return System{mapped(Parts::Values, system.values(), mapValues),
                  mapped(Parts::Observables, system.observables(), mapObservables),
                  mapped(Parts::InstanceArguments, system.subsystemInstances(), mapInstances),
                  mapped(Parts::Equations, system.equations(), records),
                  mapped(Parts::ConstraintEquations, system.constraint_equations(), records),
                  mapped(Parts::InitialEquations, system.initial_equations(), records),
                  mapped(Parts::Events, system.events(), mapEvents),
                  mapped(Parts::Asserts, system.asserts(), mapAsserts),
                  mapped(Parts::Zcs, system.zcs(), records),
                  system.origin(),
                  system.notes()};
}

} // namespace mf::core
