#include "mfxform/inlining/ParametricHoisting.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"

#include <algorithm>

namespace mf::core {

SystemBundle ParametricHoisting::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"ParametricHoisting"}, *this);
}

System ParametricHoisting::operator()(System const& system) const
{
    if (!KindsWithDefinition::mayBeIn(system.values()) ||
        std::ranges::none_of(system.values(), &Value::definition, &ValueMap::value_type::second))
        return system;

    // The values are rewritten in place, one after the other, and the services see those before the
    // current one, each in its new form, and none after it: what they would see of a new map that grew
    // value by value. The map is copied only at the first value that changes, and is not copied at all
    // when none does; building a new one would touch every value's shared content twice.
    ValueMap hoisted = system.values();
    std::size_t done = 0;
    ExpressionType const types = system_types(ValueLookup(hoisted, done), mProvider);
    ExpressionVariability const variabilities = system_variabilities(ValueLookup(hoisted, done));
    ExpressionEvaluator const evaluate =
        constant_evaluator(ValueLookup(hoisted, done), system.notes(), defaultWarningHandleFcn(), mProvider);

    auto const hoist = [&](Value const& value) -> std::optional<Value> {
        Expression const* definition = value.definition();
        Variability const variability = definition ? variabilities(*definition) : Variability::Continuous;
        if (variability == Variability::Parametric)
            return DerivedParameter(*definition, value.origin());
        // No Constant can hold a tuple; its elements are evaluated where they are extracted.
        if (variability == Variability::Constant && !types(*definition).isTuple())
            return ConstantValue(evaluate(*definition));
        return std::nullopt;
    };
    for (; done < hoisted.size(); ++done) {
        read_ahead(hoisted, hoisted.nth(done), only(Kind::Reference), &hoisted);
        if (std::optional<Value> changed = hoist(hoisted.nth(done).second))
            hoisted.replaceAt(done, std::move(*changed));
    }
    return hoisted.sharesContentsWith(system.values()) ? system : system.withValues(hoisted);
}

} // namespace mf::core
