/*
 * Works in two passes over a system. The first divides the variables by their tolerances and
 * records these, and the second multiplies the uses by the recorded factors, so it cannot start
 * before the record is complete. The same record is the system's result for its holders, which
 * look up the factors for their references into an instance there.
 */
#include "mfxform/scaling/ScaleContinuousValues.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

namespace mf::core {
namespace {

/// The former tolerance of each continuous variable. A class hands it up.
using ScaleMap = qvf::SequenceMap<ValuePath, double>;

Expression applyScale(double scale, Expression const& e)
{
    return scale == 1.0 ? e : scale * e;
}

Value rescaleValue(Continuous const& variable)
{
    // Read before the tolerance is replaced by 1. With a tolerance of 0.001, an initial value of 5
    // becomes 5 / 0.001, which is 5000.
    double const scale = variable.abstol();
    return mapValue(variable.withAbstol(1.0), [&](Expression const& e) { return e / scale; });
}

SubsystemTransformResult scaleSystem(System const& system, SubsystemResults const& subsystems)
{
    ScaleMap scales;
    ValueMap values = transformValues(system.values(), [&](ValuePath const& path, Value const& value) {
        auto const* variable = value.getIf<Continuous>();
        if (!variable)
            return value;
        scales.insert(path, variable->abstol());
        return rescaleValue(*variable);
    });

    auto const scaleOf = [&](Expression const& use) {
        if (use.is(Kind::SubsystemReference)) {
            SubsystemValuePath const& path = use.subsystemPath();
            return data_of_instance<ScaleMap>(system, subsystems, path.subsystemId()).at(path.valuePath());
        }
        // Values that are not continuous have no entry and keep the factor 1, which adds no
        // product.
        double const* scale = scales.find(used_path(use).local());
        return scale ? *scale : 1.0;
    };
    // Derivatives and transfer functions are linear in their value, so the factor can stand outside.
    Rewriter scaleUses(valueUses, [&](Expression const& use, Rewriter& recurse) {
        // Only the operands are visited further, since the use itself would lead back to this
        // function.
        return applyScale(scaleOf(use), recurse.operands(use));
    });
    // Maps the values that are already divided, so uses inside them are scaled too: for tolerances
    // 0.1 of x and 10 of y, an initial value y of x ends as (10 * y) / 0.1.
    return {mapSystem(system.withValues(std::move(values)), scaleUses, all_but(Parts::InstanceArguments)),
            scales};
}

} // namespace

SystemBundle ScaleContinuousValues::operator()(SystemBundle bundle,
                                               SystemBundleTransformContext& context) const
{
    return transform_bundle(
        bundle, context, {"ScaleContinuousValues", {"CheckBasic"}}, {},
        [](System const& system, ExpressionType const&, SubsystemResults const& subsystems) {
            return scaleSystem(system, subsystems);
        });
}

System ScaleContinuousValues::operator()(System const& system) const
{
    return scaleSystem(system, {}).system;
}

} // namespace mf::core
