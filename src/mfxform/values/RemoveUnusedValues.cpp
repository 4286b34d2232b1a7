#include "mfxform/values/RemoveUnusedValues.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/system/Propagators.hpp"

#include <algorithm>

namespace mf::core {
namespace {

bool is_removable(Value const& value)
{
    return value.is<ConstantValue, DerivedParameter, Intermediate>();
}

} // namespace

SystemBundle RemoveUnusedValues::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"RemoveUnusedValues"}, *this);
}

System RemoveUnusedValues::operator()(System const& system) const
{
    if (std::ranges::none_of(system.values(), is_removable, &ValueMap::value_type::second))
        return system;

    UsedValues const search(all_propagator(system));
    UsedSet used;
    for_each_expression(
        system, [&](Expression const& e) { search(e, used); }, all_but(Parts::Values));
    for (auto const& [path, value] : system.values())
        if (!is_removable(value))
            search.add(path, used);

    return system.withValues(
        system.values().filtered([&](ValuePath const& path, Value const&) { return used.contains(path); }));
}

} // namespace mf::core
