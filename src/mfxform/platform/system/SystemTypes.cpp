/*
 * Works out the type and the variability of values that are looked up by path. The typer that
 * system_types builds finds a value and passes it to type_of, which comes back to the same typer
 * for initial values and definitions, so types are found by recursion. A variable that starts at a
 * scalar literal is answered from a fact stored in the Value, without recursion. For a whole
 * bundle, one State shared by the copies of an ExpressionTypeBundle keeps a typer for each class
 * asked for, and makes those of its instances' classes first.
 */
#include "mfxform/platform/system/SystemTypes.hpp"

#include "mfxform/platform/expr/Memo.hpp"

namespace mf::core {
namespace {

// A delay may feed itself, as when `expr` leads back to this Delayed. The typer then throws
// CyclicDefinition, and only that exception turns to `hist`; a type mismatch in `expr` passes
// through. A logical scalar `hist` with a real 1-by-3 `tau` gives a logical 1-by-3: the shape of
// `tau` with the base of `hist`.
Type type_of_delayed(Delayed const& delayed, ExpressionType const& types)
{
    try {
        return types(delayed.expr());
    } catch (CyclicDefinition const&) {
        Type const history = types(delayed.hist());
        return history.isScalar() ? types(delayed.tau()).withBase(history.base()) : history;
    }
}

// Takes null, so a failed look-up can be passed straight in; nullopt then means only that nothing
// is evident, not that the path is wrong.
std::optional<Type> evident_type(Value const* value)
{
    std::optional<ElementType> const base = value ? value->evidentScalarType() : std::nullopt;
    return base ? std::optional(Type::scalar(*base)) : std::nullopt;
}

ExpressionVariability::Answer variability_of_value(Value const& value)
{
    switch (value.id()) {
    case ValueKind::ConstantValue: return Variability::Constant;
    case ValueKind::Parameter:
    case ValueKind::DerivedParameter: return Variability::Parametric;
    case ValueKind::Discrete:
    case ValueKind::DiscreteExplicit: return Variability::Discrete;
    case ValueKind::Mode: return Variability::Mode;
    // The answer here is the expression itself, not a level, and the level is then worked out from
    // that expression.
    case ValueKind::Intermediate: return *value.definition();
    // Continuous, Input, Delayed, Cache and SampleHit end here.
    default: return Variability::Continuous;
    }
}

} // namespace

Type type_of(Value const& value, ExpressionType const& types)
{
    if (std::optional<Type> type = evident_type(&value))
        return std::move(*type);
    switch (value.id()) {
    case ValueKind::ConstantValue: return value_type(value.get<ConstantValue>().value());
    case ValueKind::Parameter: return value.get<Parameter>().type();
    case ValueKind::Input: return value.get<Input>().type();
    case ValueKind::Continuous:
    case ValueKind::Discrete:
    // asVariable is non-null for exactly these three kinds, and definition() for exactly the four
    // below, so neither result needs a test.
    case ValueKind::DiscreteExplicit: return types(value.asVariable()->initial_value());
    case ValueKind::DerivedParameter:
    case ValueKind::Mode:
    case ValueKind::Cache:
    case ValueKind::Intermediate: return types(*value.definition());
    case ValueKind::Delayed: return type_of_delayed(value.get<Delayed>(), types);
    case ValueKind::SampleHit: break;
    }
    // Only a SampleHit gets here. Since the switch has no default, a compiler that warns of
    // unhandled enumerators will point to it when a kind is added.
    return Type::scalar(ElementType::Logical);
}

ExpressionType system_types(ValueLookup values, SubsystemTypes subsystemTypes, Provider provider)
{
    ExpressionType types;
    types.provider(std::move(provider));
    types.subsystemSymbolTypeFcn(std::move(subsystemTypes));
    // The first function types a definition through `self`, the typer passed in, so it need not
    // hold the typer that owns it. It is also the one that throws for an unknown path; the second
    // just gives nullopt.
    types.recursiveSymbolTypeFcn(
        [values](ValuePath const& path, ExpressionType const& self) {
            Value const* value = values.find(path);
            if (!value)
                throw UndefinedValue(path);
            return type_of(*value, self);
        },
        [values](ValuePath const& path) { return evident_type(values.find(path)); });
    return types;
}

ExpressionType system_types(ValueLookup values, Provider provider)
{
    return system_types(std::move(values), {}, std::move(provider));
}

ExpressionType system_types(ValueLookup values, ExpressionType const& types)
{
    return system_types(std::move(values), types.subsystemSymbolTypeFcn(), types.provider());
}

class ExpressionTypeBundle::State {
public:
    State(SystemBundle bundle, Provider provider) : mBundle(std::move(bundle)), mProvider(std::move(provider))
    {
    }

    ExpressionType typer(SystemPath const& path)
    {
        if (auto const found = mTypers.find(path); found != mTypers.end())
            return found->second;
        // Looked up before the placeholder goes in, so a class that the bundle lacks throws
        // without leaving an entry that a later call would take for a typer.
        System const& system = mBundle.system(path);
        mTypers.try_emplace(path); // a class that contains itself finds this typer, which knows no value
        ExpressionType types = system_types(system, instanceTypes(system.subsystemInstances()), mProvider);
        // Replaced by key, because the recursion in the line above may have added entries for
        // other classes in the meantime.
        mTypers.insert_or_assign(path, types);
        return types;
    }

private:
    /// The function holds the typers that it needs, so that it can outlive this object.
    SubsystemTypes instanceTypes(InstanceMap const& instances)
    {
        qvf::SequenceMap<SubsystemId, ExpressionType> typers;
        // An instance whose class is not in the bundle gets no typer here; only a path into it
        // throws, when it is typed. Each level of nested instances is another level of recursion
        // into typer(), hence the request for stack room.
        for (auto const& [id, instance] : instances)
            if (ClassName const& name = instance.subsystemName(); mBundle.subsystems().contains(name))
                typers.insert(id, qvf::with_stack_room([&] { return typer(name); }));

        return [typers](SubsystemValuePath const& path) {
            ExpressionType const* types = typers.find(path.subsystemId());
            if (!types)
                throw UndefinedValue(path);
            return (*types)(path.valuePath());
        };
    }

    SystemBundle mBundle;
    Provider mProvider;
    HashMap<SystemPath, ExpressionType> mTypers;
};

ExpressionTypeBundle::ExpressionTypeBundle(SystemBundle bundle, Provider provider)
    : mState(std::make_shared<State>(std::move(bundle), std::move(provider)))
{
}

ExpressionType ExpressionTypeBundle::operator()(SystemPath const& path) const
{
    return mState->typer(path);
}

ExpressionVariability system_variabilities(ValueLookup values)
{
    ExpressionVariability variabilities;
    variabilities.symbolVariabilityFcn([values = std::move(values)](ValuePath const& path) {
        Value const* value = values.find(path);
        return value ? variability_of_value(*value) : ExpressionVariability::Answer();
    });
    return variabilities;
}

} // namespace mf::core
