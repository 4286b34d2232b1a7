/*
 * Checks a bundle in two stages. `check_structure` first confirms that classes, instances and the
 * references between them resolve, which the second stage takes for granted. `check_references`
 * then runs per system: ReferencedVariables gathers what the equations reach, and a continuous
 * variable that is neither among them nor a branch observable is reported or, at the interface,
 * left open. Open variables and parameters travel as the class's Obligations to the systems that
 * instantiate it, so a class has to be done before its users.
 */
#include "mfxform/checks/CheckInbound.hpp"

#include "mfxform/checks/detail/SubsystemReferences.hpp"
#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"

#include <algorithm>

// The leading `::` is needed: within this constructor, plain `mf` would find quarvel::common::mf.
quarvel::common::mf::system::xform::UnreferencedVariable::UnreferencedVariable(qvf::ustring name)
    : BaseMsgID(::mf::core::xform_record("UnreferencedVariable", {std::move(name)}))
{
}

namespace mf::core {
namespace {

void check_instances(System const& system, ClassMap const& classes, HashSet<ClassName>& instantiated)
{
    for (auto const& [id, instance] : system.subsystemInstances()) {
        if (!classes.contains(instance.subsystemName()))
            throw CheckInbound::UndefinedSubsystemClassName();
        instantiated.insert(instance.subsystemName());
    }
    // Comes after the loop above, which has confirmed the class of each instance, so `classes.at`
    // finds it.
    checks::for_each_subsystem_reference(system, [&](SubsystemValuePath const& path) {
        SubsystemInstance const* instance = system.subsystemInstances().find(path.subsystemId());
        if (!instance)
            throw CheckInbound::UndefinedSubsystemId();
        if (!classes.at(instance->subsystemName()).values().contains(path.valuePath()))
            throw CheckInbound::UnexpectedValueInInboundSystem();
    });
}

void check_structure(SystemBundle const& bundle)
{
    HashSet<ClassName> instantiated;
    check_instances(bundle.topSystem(), bundle.subsystems(), instantiated);
    for (auto const& [name, system] : bundle.subsystems())
        check_instances(system, bundle.subsystems(), instantiated);
    // Only names found in the bundle were inserted, so equal counts mean that each class is
    // instantiated somewhere. With classes A and B and instances of A alone, 1 differs from 2.
    if (instantiated.size() != bundle.subsystems().size())
        throw CheckInbound::UnusedSubsystem();
}

/// The continuous variables and the values of instances that equations reach.
class ReferencedVariables {
public:
    // `mLocal` has one flag per value, at its position in `values`; the map is held by reference
    // and must outlive this object.
    explicit ReferencedVariables(ValueMap const& values) : mValues(values), mLocal(values.size()) {}

    /// Adds those that `e` reaches, and tells whether there are any, new or not.
    bool add(Expression const& e)
    {
        if (e.is(Kind::Reference))
            return addValue(e.path());
        if (e.is(Kind::SubsystemReference)) {
            mInInstances.insert(e.subsystemPath());
            return true;
        }
        if (!e.contains(only(Kind::Reference, Kind::SubsystemReference)))
            return false;
        // A shared node is worked out once; a later visit needs just the answer, as its variables
        // are already recorded.
        return mNodes.ifShared(e, [&] {
            bool any = false;
            // `|=` evaluates each operand even after a hit. A short-circuiting `||` would stop at
            // x in x + y, and y could later be reported as unreferenced.
            for (Expression const& operand : e.operands())
                any |= add(operand);
            return any;
        });
    }

    bool containsValueAt(std::size_t position) const { return mLocal[position]; }
    bool contains(SubsystemValuePath const& path) const { return mInInstances.contains(path); }

private:
    bool addValue(ValuePath const& path)
    {
        std::optional<std::size_t> const position = mValues.position(path);
        if (!position)
            throw CheckInbound::UndefinedValueInInboundSystem();
        Value const& value = mValues.nth(*position).second;
        if (value.is<Mode, Delayed, DiscreteExplicit, Cache, SampleHit>())
            throw CheckInbound::UnexpectedValueInInboundSystem();
        if (value.is<Intermediate>())
            return mIntermediates(path, [&] { return add(*value.definition()); });
        // A value that gets here is marked whatever its kind, but only a continuous one counts as
        // a variable: an equation over parameters alone gives false and is refused.
        mLocal[*position] = true;
        return value.is<Continuous>();
    }

    ValueMap const& mValues;
    std::vector<bool> mLocal;
    HashSet<SubsystemValuePath> mInInstances;
    NodeMemo<bool> mNodes;
    DefinitionMemo<bool> mIntermediates;
};

/// What a class asks of each of its instances.
struct Obligations {
    /// The interface variables that no equation of the class refers to, in the order of its values.
    std::vector<ValuePath> openVariables;
    HashSet<ValuePath> parameters;
};

// Follows operand 0 through nested assertions, so the message points at the expression inside
// rather than at an assertion around it.
OptionalOrigin origin_of_equation(Equation const& equation)
{
    Expression const* e = &equation.expression();
    while (e->is(Kind::Assertion))
        e = &e->operand(0);
    return reportable_origin(*e);
}

bool has_branch_observable(System const& system, ValuePath const& path)
{
    Observable const* observable = system.observables().find(path);
    return observable && observable->flags().has(ObservableFlags::Branch);
}

void check_arguments(SubsystemInstance const& instance, HashSet<ValuePath> const& parameters)
{
    // These are sets, so the order of the arguments is free; a missing or an extra name throws.
    HashSet<ValuePath> names;
    for (InstanceArgument const& argument : instance.initList())
        names.insert(argument.name());
    if (names != parameters)
        throw CheckInbound::SubsystemArgumentsMismatch();
}

Cause unreferenced(Reportable const& variable, OptionalOrigin const& origin)
{
    using quarvel::common::mf::system::xform::UnreferencedVariable;
    return {UnreferencedVariable(make_string_from_reportable(variable)), origin};
}

Obligations check_references(System const& system, SubsystemResults const& classes)
{
    ReferencedVariables referenced(system.values());
    for (Equation const& equation : system.equations()) {
        read_ahead(system, equation);
        if (!referenced.add(equation.expression()))
            throw_message(xform_message("NoVariablesInEquation"), system.notes(),
                          {origin_of_equation(equation)});
    }

    Obligations own;
    // Gathered over the whole system, so that one message names the unreferenced variables
    // together, whereas an equation without variables throws at once.
    Causes causes;
    for (std::size_t i = 0; i < system.values().size(); ++i) {
        auto const& [path, value] = system.values().nth(i);
        if (value.is<Parameter>())
            own.parameters.insert(path);
        auto const* variable = value.getIf<Continuous>();
        if (!variable || referenced.containsValueAt(i) || has_branch_observable(system, path))
            continue;
        if (hasFlag(value, MFFlagStrings::interfaceFlag()))
            own.openVariables.push_back(path);
        else
            causes.push_back(unreferenced(path, variable->origin()));
    }

    for (auto const& [id, instance] : system.subsystemInstances()) {
        auto const& obligations = classes.at(instance.subsystemName()).get<Obligations>();
        // Asked per instance: with instances a and b of a class that leaves p open, equations that
        // reach only p in a still yield a cause for p in b.
        for (ValuePath const& open : obligations.openVariables)
            if (SubsystemValuePath const path(id, open); !referenced.contains(path))
                causes.push_back(unreferenced(path, instance.origin()));
        // Throws directly, ahead of any causes gathered so far.
        check_arguments(instance, obligations.parameters);
    }

    if (!causes.empty())
        throw_message(xform_message("UnreferencedVariables"), system.notes(), causes);
    return own;
}

} // namespace

void CheckInbound::operator()(SystemBundle const& bundle, SystemBundleTransformContext& context) const
{
    check_structure(bundle);
    transform_bundle(bundle, context, {"CheckInbound"}, {},
                     [](System const& system, ExpressionType const&, SubsystemResults const& classes) {
                         return SubsystemTransformResult{system, check_references(system, classes)};
                     });
}

void CheckInbound::operator()(System const& system) const
{
    // The obligations are dropped, so an interface variable without an equation passes here.
    check_references(system, {});
}

} // namespace mf::core
