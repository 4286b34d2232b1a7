/*
 * Adapts functions of a single system to a run over a whole bundle. The transform overloads wrap
 * their callback until it has the shape that `drive` expects, and `drive` hands it to the bundle
 * driver with the name, prerequisites and context update of the pass. Checks go the same way as
 * transforms that return their system unchanged.
 */
#include "mfxform/frame/BundleEntry.hpp"

namespace mf::core {
namespace {

using PerSystem =
    FunctionRef<SubsystemTransformResult(System const&, SystemPath const&, SubsystemResults const&)>;

// The callback is held by reference only, which suffices because the driver runs to its end before
// this returns.
SystemBundle drive(SystemBundle const& bundle, SystemBundleTransformContext& context, PassInfo const& pass,
                   PerSystem transform)
{
    // Drops the dependency context, which none of the entries below passes to its callback.
    auto const perSystem = [&](System const& system, SystemPath const& path, SubsystemResults const& results,
                               DependencyContext const&) { return transform(system, path, results); };
    SubsystemTransformInfo info{perSystem, pass.name, {}};
    for (std::string const& name : pass.prerequisites)
        info.prerequisites.push_back({name});
    return SystemBundleTransformDriver(
        {std::move(info), true_system_bundle_transform_condition, pass.update})(bundle, context);
}

} // namespace

SystemBundle transform_bundle(
    SystemBundle const& bundle, SystemBundleTransformContext& context, PassInfo const& pass,
    Provider const& provider,
    FunctionRef<SubsystemTransformResult(System const&, ExpressionType const&, SubsystemResults const&)>
        transform)
{
    // Computed once for the input bundle, before any system is transformed. A callback therefore
    // sees types by path as they were at the start, even if an earlier step of the same run has
    // changed a class.
    ExpressionTypeBundle const types = system_bundle_types(bundle, provider);
    return drive(bundle, context, pass,
                 [&](System const& system, SystemPath const& path, SubsystemResults const& results) {
                     return transform(system, types(path), results);
                 });
}

SystemBundle transform_bundle(SystemBundle const& bundle, SystemBundleTransformContext& context,
                              PassInfo const& pass, Provider const& provider,
                              FunctionRef<System(System const&, ExpressionType const&)> transform)
{
    return transform_bundle(bundle, context, pass, provider,
                            [&](System const& system, ExpressionType const& types, SubsystemResults const&) {
                                // The empty second member means that nothing is handed up, so a
                                // system that instantiates this class finds no data from this
                                // pass.
                                return SubsystemTransformResult{transform(system, types), {}};
                            });
}

SystemBundle transform_bundle(SystemBundle const& bundle, SystemBundleTransformContext& context,
                              PassInfo const& pass, FunctionRef<System(System const&)> transform)
{
    // Typing a large system costs a pass of its own: a transform that asks for no types gets none.
    return drive(bundle, context, pass,
                 [&](System const& system, SystemPath const&, SubsystemResults const&) {
                     return SubsystemTransformResult{transform(system), {}};
                 });
}

// A check reports failure by throwing, since it returns nothing and the resulting bundle is
// discarded. The context still takes part, so `pass.update` decides what is recorded of the check.
void check_bundle(SystemBundle const& bundle, SystemBundleTransformContext& context, PassInfo const& pass,
                  Provider const& provider, FunctionRef<void(System const&, ExpressionType const&)> check)
{
    transform_bundle(bundle, context, pass, provider, [&](System const& system, ExpressionType const& types) {
        check(system, types);
        return system;
    });
}

void check_bundle(SystemBundle const& bundle, SystemBundleTransformContext& context, PassInfo const& pass,
                  FunctionRef<void(System const&)> check)
{
    // The callback with one parameter selects the overload without a provider, so this check does
    // not pay for typing the bundle.
    transform_bundle(bundle, context, pass, [&](System const& system) {
        check(system);
        return system;
    });
}

} // namespace mf::core
