/*
 * Judges a system by a fixed sequence of checks and throws at the first failure; what passes is
 * handed on unaltered. For a bundle, the driver calls `check` per system, and the interface
 * variables found become that class's result. A system that instantiates the class looks them up
 * there to judge its references into the instance, so a class needs its result before its users
 * are checked.
 */
#include "mfxform/checks/CheckBasic.hpp"

#include "mfxform/checks/detail/IndexBounds.hpp"
#include "mfxform/checks/detail/OperatorPlacement.hpp"
#include "mfxform/checks/detail/SubsystemReferences.hpp"
#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/SystemExtractor.hpp"
#include "mfxform/platform/system/ValidateSystem.hpp"

namespace mf::core {
namespace {

using InterfaceVariables = decltype(CheckBasicResult::interfaceVariables);

void check_branch_observables(System const& system, ExpressionType const& types,
                              ExpressionVariability const& variability)
{
    if (!may_hold(system.observables(), ObservableFlags::Branch))
        return;
    auto const isConstant = [&](Expression const& e) { return variability(e) == Variability::Constant; };
    auto const isSignal = [&](Expression const& e) {
        Value const* value = e.asPath() ? system.values().find(e.path()) : nullptr;
        // Signals are what a branch observable may be linear in. A path that names another kind of
        // value, such as a parameter, is none.
        return value ? value->is<Continuous, Input>() : e.is(only(Kind::Time, Kind::SubsystemReference));
    };
    // The extractor takes a factory for secondary variables; the system is not changed here, so
    // whatever the factory makes is dropped.
    auto discarded = SecondaryVariableFactory::build(system, "phony");
    ExtractAffineTerm const split = system_extractor(system, types, isConstant, isSignal, discarded);

    // A remainder is what the split could not express through constants and signals: with a
    // continuous x, 2*x + 1 leaves none, but x*x does.
    for (auto const& [path, observable] : system.observables())
        if (observable.flags().has(ObservableFlags::Branch) && split(observable.expression()).remainder)
            throw CheckBasic::NonlinearBranchObservable();
}

void check_subsystem_references(System const& system, SubsystemResults const& classes)
{
    checks::for_each_subsystem_reference(system, [&](SubsystemValuePath const& path) {
        if (!data_of_instance<InterfaceVariables>(system, classes, path.subsystemId())
                 .contains(path.valuePath()))
            throw CheckBasic::InvalidInterfaceVariable();
    });
}

InterfaceVariables interface_variables(System const& system)
{
    InterfaceVariables paths;
    for (auto const& [path, value] : system.values())
        if (hasFlag(value, MFFlagStrings::interfaceFlag()))
            paths.insert(path);
    return paths;
}

} // namespace

void CheckBasic::operator()(SystemBundle const& bundle, SystemBundleTransformContext& context) const
{
    ExpressionTypeBundle const types = system_bundle_types(bundle, mProvider);
    auto const perSystem = [&](System const& system, SystemPath const& path, SubsystemResults const& classes,
                               DependencyContext const&) {
        InterfaceVariables const interface = check(system, types(path), classes).interfaceVariables;
        // The empty path is the top system, which nothing instantiates, so no reference could
        // reach its interface.
        if (path.empty() && !interface.empty())
            throw UnexpectedInterfaceVariable();
        // The result is stored as InterfaceVariables, the type by which
        // `check_subsystem_references` reads it back.
        return SubsystemTransformResult{system, interface};
    };
    SystemBundleTransformDriver({SubsystemTransformInfo{perSystem, "CheckBasic", {}}})(bundle, context);
}

void CheckBasic::operator()(System const& system) const
{
    test(system);
}

std::uint64_t CheckBasic::test(System const& system) const
{
    return check(system, system_types(system, mProvider), {}).indexChecks;
}

CheckBasicResult CheckBasic::check(System const& system, ExpressionType const& types,
                                   SubsystemResults const& classes) const
{
    // The later checks rely on a well-formed system, so this one comes first; the variabilities
    // are then computed once for the three checks that take them.
    validate_system(system, types);
    ExpressionVariability const variability = system_variabilities(system);
    std::uint64_t const indexChecks = checks::check_index_bounds(system, types, variability, mProvider);
    checks::check_dynamic_operators(system, variability, mDisallowTransferFunctions);
    check_branch_observables(system, types, variability);
    checks::check_instantaneous_operators(system);
    check_subsystem_references(system, classes);
    return {indexChecks, interface_variables(system)};
}

} // namespace mf::core
