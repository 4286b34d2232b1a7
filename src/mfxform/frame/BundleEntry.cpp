#include "mfxform/frame/BundleEntry.hpp"

namespace mf::core {

SystemBundle transform_bundle(
    SystemBundle const& bundle, SystemBundleTransformContext& context, PassInfo const& pass,
    Provider const& provider,
    FunctionRef<SubsystemTransformResult(System const&, ExpressionType const&, SubsystemResults const&)>
        transform)
{
    ExpressionTypeBundle const types = system_bundle_types(bundle, provider);
    auto const perSystem = [&](System const& system, SystemPath const& path, SubsystemResults const& results,
                               DependencyContext const&) { return transform(system, types(path), results); };

    SubsystemTransformInfo info{perSystem, pass.name, {}};
    for (std::string const& name : pass.prerequisites)
        info.prerequisites.push_back({name});
    return SystemBundleTransformDriver(
        {std::move(info), true_system_bundle_transform_condition, pass.update})(bundle, context);
}

SystemBundle transform_bundle(SystemBundle const& bundle, SystemBundleTransformContext& context,
                              PassInfo const& pass, Provider const& provider,
                              FunctionRef<System(System const&, ExpressionType const&)> transform)
{
    return transform_bundle(bundle, context, pass, provider,
                            [&](System const& system, ExpressionType const& types, SubsystemResults const&) {
                                return SubsystemTransformResult{transform(system, types), {}};
                            });
}

SystemBundle transform_bundle(SystemBundle const& bundle, SystemBundleTransformContext& context,
                              PassInfo const& pass, FunctionRef<System(System const&)> transform)
{
    return transform_bundle(bundle, context, pass, {},
                            [&](System const& system, ExpressionType const&) { return transform(system); });
}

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
    check_bundle(bundle, context, pass, {},
                 [&](System const& system, ExpressionType const&) { check(system); });
}

} // namespace mf::core
