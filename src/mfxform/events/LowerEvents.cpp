#include "mfxform/events/LowerEvents.hpp"

#include "mfxform/events/detail/EventLowering.hpp"
#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/host/Host.hpp"
#include "mfxform/values/SortValues.hpp"

namespace mf::core {
namespace {

using namespace events;

void require_numeric_event_variables(System const& system, ExpressionType const& types)
{
    for (auto const& [path, value] : system.values())
        if (value.is<Discrete>() && ground_type(types(path)) == ElementType::Logical) {
            qvf::ustring const typeName = qvf::utf8_string_to_ustring(name(ElementType::Logical));
            throw_message(
                xform_message("LogicalEventVariable", {make_string_from_reportable(path), typeName}),
                system.notes(), {{xform_message("VariableDeclaration"), value.get<Discrete>().origin()}});
        }
}

bool has_tuple_update(Value const& value, ExpressionType const& types)
{
    auto const* variable = value.getIf<DiscreteExplicit>();
    return variable && types(variable->update()).isTuple();
}

/// Once the events are gone, an assignment lives on only in an update that takes it up.
void require_all_taken_up(EventUpdates const& lowered, Notes const& notes,
                          FunctionRef<bool(ValuePath const&)> takesUp)
{
    for (auto const& [path, assignment] : lowered.updates)
        if (!takesUp(path))
            refuse_target(path, assignment, notes);
}

/// For each variable that an event tree assigns, a new intermediate which tells when that tree fires.
class Indicators {
public:
    Indicators(ValueMap& values, EventUpdates const& lowered, ExpressionType const& types) : mTypes(types)
    {
        auto factory = SecondaryVariableFactory::build(values, "indicator");
        for (EventRecord const& record : lowered.records) {
            Expression const indicator = factory(Intermediate(record.indicator));
            for (ValuePath const& variable : record.variables)
                mByVariable.emplace(variable, indicator);
        }
        factory.incorporate(values);
    }

    /// In the shape of the variable.
    Expression indicatorFor(ValuePath const& variable) const
    {
        auto const found = mByVariable.find(variable);
        Expression const indicator = found == mByVariable.end() ? logical_constant(false) : found->second;
        Type const type = mTypes(variable);
        return type.isArray() ? repeated(indicator, type.size()) : indicator;
    }

private:
    ExpressionType mTypes;
    HashMap<ValuePath, Expression> mByVariable;
};

DiscreteExplicit with_explicit_update(Variable const& variable, Expression update)
{
    return {variable.priority(), variable.initial_value(), std::move(update),
            variable.origin(),   variable.info(),          variable.initial_range()};
}

/// It becomes false when it is true; an impulse leaves it as it is.
DiscreteExplicit initialEventUpdate(ValuePath const& self, Value const& value, bool impulses)
{
    Expression const never = logical_constant(false);
    return value.get<DiscreteExplicit>().withUpdate(impulses ? Join({never, self, self, never})
                                                             : Join({never, self}));
}

/// The values in order, with their updates rewritten by `rewrite`. An update is no dependency, so the
/// order stays; sorting first lays the new values out in the order of the map.
ValueMap sorted_with_updates(ValueMap const& values,
                             FunctionRef<Value(ValuePath const&, Value const&)> rewrite)
{
    ValueMap const sorted = SortValues{}(values);
    return SortValues{}(transformValues(sorted, rewrite), sorted);
}

/// The events of a system whose updates have become events, as conditionals in the updates of the
/// variables that they assign.
System with_events_lowered(System const& system, ExpressionType const& inputTypes, Provider const& provider)
{
    ValueMap values = system.values();
    ExpressionType const types = system_types(values, inputTypes.subsystemSymbolTypeFcn(), provider);
    EventUpdates const lowered =
        buildEventUpdates(values, system.events(), system.notes(), types, /*plainEdgeCache=*/true);

    std::optional<Indicators> indicators;
    if (mc_get_inner_loop())
        indicators.emplace(values, lowered, types);
    else
        require_all_taken_up(lowered, system.notes(), [&](ValuePath const& path) {
            return values.at(path).is<Discrete>() || has_tuple_update(values.at(path), types);
        });

    ValueMap const updated =
        sorted_with_updates(values, [&](ValuePath const& path, Value const& value) -> Value {
            if (indicators && path == lowered.initialEvent)
                return initialEventUpdate(path, value, /*impulses=*/false);
            if (!value.is<Discrete>())
                return value;
            Expression const next = lowered.nextValue(path);
            return with_explicit_update(value.get<Discrete>(),
                                        indicators ? Join({next, indicators->indicatorFor(path)}) : next);
        });
    return system.withValues(updated).withEvents(indicators ? system.events() : Vector<Event>());
}

} // namespace

SystemBundle LowerEvents::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(
        bundle, context, {"LowerEvents"}, mProvider,
        [&](System const& system, ExpressionType const& types) { return lower(system, types); });
}

System LowerEvents::operator()(System const& system) const
{
    return lower(system, system_types(system, mProvider));
}

System LowerEvents::lower(System const& system, ExpressionType const& types) const
{
    return mImpulses ? systemXformImpulses(system, types) : systemXform(system, types);
}

System LowerEvents::systemXform(System const& input, ExpressionType const& inputTypes) const
{
    require_numeric_event_variables(input, inputTypes);
    System const system = with_updates_as_events(input);
    // The values are put in order once, with the variables that the events add. A definition that
    // cannot be ordered must still fail before anything that lowering the events refuses, as when they
    // were put in order first: the sort runs again on the way out.
    try {
        return with_events_lowered(system, inputTypes, mProvider);
    } catch (...) {
        SortValues{}(system.values());
        throw;
    }
}

System LowerEvents::systemXformImpulses(System const& system, ExpressionType const& inputTypes) const
{
    ValueMap values = system.values();
    ExpressionType const types = system_types(values, inputTypes.subsystemSymbolTypeFcn(), mProvider);
    Vector<Event> const impulsive = analyze_event_predicates(system.events(), values, types, system.notes());
    EventUpdates const lowered =
        buildEventUpdates(values, impulsive, system.notes(), types, /*plainEdgeCache=*/false);
    require_all_taken_up(lowered, system.notes(),
                         [&](ValuePath const& path) { return has_tuple_update(values.at(path), types); });
    Indicators const indicators(values, lowered, types);

    ValueMap const updated =
        sorted_with_updates(values, [&](ValuePath const& path, Value const& value) -> Value {
            if (path == lowered.initialEvent)
                return initialEventUpdate(path, value, /*impulses=*/true);
            if (!has_tuple_update(value, types))
                return value;
            auto const& variable = value.get<DiscreteExplicit>();
            Join const ordinary = variable.update().get<Join>();
            if (ordinary.operands().size() < 2)
                throw lang::core::InvalidExpressionsN(2, ordinary.operands().size());
            return variable.withUpdate(Join({ordinary.operand(0), ordinary.operand(1),
                                             lowered.nextValue(path), indicators.indicatorFor(path)}));
        });
    return system.withValues(updated).withEvents({});
}

} // namespace mf::core
