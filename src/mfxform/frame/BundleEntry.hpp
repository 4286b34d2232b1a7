#pragma once

// Makes the bundle entry of a transform or a check from its function of one system.

#include "mfxform/platform/system/BundleTransform.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core {

/// How a transform stands in the context: `{"LowerDers", {"CheckBasic"}}`.
struct PassInfo {
    std::string name;
    std::vector<std::string> prerequisites = {};
    ContextUpdate update = simple_system_bundle_transform_context_update;
};

/// A pass that leaves no record.
inline PassInfo unrecorded(std::string name = {})
{
    return {std::move(name), {}, noop_system_bundle_transform_context_update};
}

/// For a transform that hands data up from classes to the systems that instantiate them.
SystemBundle transform_bundle(
    SystemBundle const& bundle, SystemBundleTransformContext& context, PassInfo const& pass,
    Provider const& provider,
    FunctionRef<SubsystemTransformResult(System const&, ExpressionType const&, SubsystemResults const&)>
        transform);

/// For a transform that needs types. Those of a class's values are the ones of the input bundle.
SystemBundle transform_bundle(SystemBundle const& bundle, SystemBundleTransformContext& context,
                              PassInfo const& pass, Provider const& provider,
                              FunctionRef<System(System const&, ExpressionType const&)> transform);

SystemBundle transform_bundle(SystemBundle const& bundle, SystemBundleTransformContext& context,
                              PassInfo const& pass, FunctionRef<System(System const&)> transform);

void check_bundle(SystemBundle const& bundle, SystemBundleTransformContext& context, PassInfo const& pass,
                  Provider const& provider, FunctionRef<void(System const&, ExpressionType const&)> check);

void check_bundle(SystemBundle const& bundle, SystemBundleTransformContext& context, PassInfo const& pass,
                  FunctionRef<void(System const&)> check);

/// What the class of one of the system's instances has handed up. Throws std::out_of_range if the
/// instance or its class is missing.
template <class Data>
Data const& data_of_instance(System const& system, SubsystemResults const& results,
                             SubsystemId const& instance)
{
    return results.at(system.subsystemInstances().at(instance).subsystemName()).get<Data>();
}

} // namespace mf::core
