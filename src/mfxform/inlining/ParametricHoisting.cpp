#include "mfxform/inlining/ParametricHoisting.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"

#include <algorithm>

namespace mf::core {

SystemBundle ParametricHoisting::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"ParametricHoisting"}, *this);
}

System ParametricHoisting::operator()(System const& system) const
{
    if (std::ranges::none_of(system.values(), &Value::definition, &ValueMap::value_type::second))
        return system;

    // The services read this map as it grows, and so see each earlier value in its new form.
    ValueMap hoisted;
    hoisted.reserve(system.values().size());
    ExpressionType const types = system_types(hoisted, mProvider);
    ExpressionVariability const variabilities = system_variabilities(hoisted);
    ExpressionEvaluator const evaluate =
        constant_evaluator(hoisted, system.notes(), defaultWarningHandleFcn(), mProvider);

    auto const hoist = [&](Value const& value) -> Value {
        Expression const* definition = value.definition();
        Variability const variability = definition ? variabilities(*definition) : Variability::Continuous;
        if (variability == Variability::Parametric)
            return DerivedParameter(*definition, value.origin());
        // No Constant can hold a tuple; its elements are evaluated where they are extracted.
        if (variability == Variability::Constant && !types(*definition).isTuple())
            return ConstantValue(evaluate(*definition));
        return value;
    };
    for (auto const& [path, value] : system.values())
        hoisted.insert(path, hoist(value));
    return system.withValues(hoisted);
}

} // namespace mf::core
