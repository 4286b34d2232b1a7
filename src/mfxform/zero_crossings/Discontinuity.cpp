#include "mfxform/zero_crossings/Discontinuity.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/foundation/Terminate.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/values/RemoveUnusedValues.hpp"
#include "mfxform/values/SortValues.hpp"
#include "mfxform/zero_crossings/detail/ExpressionVisitor.hpp"

#include <algorithm>

namespace mf::core {
namespace {

ValueMap rewrite_caches(ValueMap const& values, Mapping rewrite)
{
    return transformValues(values, [&](ValuePath const&, Value const& value) {
        if (value.is<Discrete>())
            foundation::core::diag::terminate("found Discrete value in Discontinuity", "Discontinuity");
        return value.is<Cache>() ? Cache(rewrite(*value.definition())) : value;
    });
}

/// Every observable's expression gets an origin, whether it is rewritten or not.
ObservableMap rewrite_observables(ObservableMap observables, Mapping rewrite)
{
    for (std::size_t i = 0; i < observables.size(); ++i) {
        Observable const& observable = observables.nth(i).second;
        Expression e = observable.expression();
        if (!top_origin(e))
            e = with_origin(e, observable.origin());
        if (observable.flags().has(ObservableFlags::ZeroCrossings))
            e = rewrite(e);
        if (!e.isSameNode(observable.expression()))
            observables.replaceAt(i, observable.withExpression(e));
    }
    return observables;
}

Vector<Assert> rewrite_asserts(Vector<Assert> const& asserts, Mapping rewrite)
{
    Vector<Assert> result;
    for (Assert const& check : asserts) {
        bool const stopsTheRun =
            check.type() == AssertType::Error && !hasFlag(check.flags(), MFFlagStrings::initialFlag());
        result.push_back(stopsTheRun ? check.withPred(rewrite(check.pred())) : check);
    }
    return result;
}

Vector<Zc> sorted(std::vector<Zc> zcs)
{
    std::ranges::sort(zcs, {}, [](Zc const& zc) {
        return std::tuple<OriginSet const&, ZcType::Type, Expression const&>(zc.origins(), zc.type(),
                                                                             zc.expression());
    });
    return zcs;
}

} // namespace

SystemBundle Discontinuity::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(
        bundle, context, {"Discontinuity", {"LowerDers", "LowerAssertions", "IntegTransform", "LowerDelays"}},
        mProvider, std::bind_front(&Discontinuity::systemXform, this));
}

System Discontinuity::operator()(System const& system) const
{
    return systemXform(system, system_types(system, mProvider));
}

System Discontinuity::systemXform(System const& system, ExpressionType const& types) const
{
    zero_crossings::ExpressionVisitor visitor(system, types, mIgnoreNoEvent);
    auto const unlessSkipped = [&](Expression const& e) {
        return mSkipAssertsAndObservables ? e : visitor(e);
    };

    ValueMap values = rewrite_caches(system.values(), visitor);
    System result = system.withObservables(rewrite_observables(system.observables(), unlessSkipped));
    result = mapSystem(result, visitor, Parts::Equations | Parts::ConstraintEquations);
    result = result.withAsserts(rewrite_asserts(system.asserts(), unlessSkipped));

    values.append(visitor.newValues());
    return RemoveUnusedValues{}(result.withValues(SortValues{}(values)).withZcs(sorted(visitor.zcs())));
}

} // namespace mf::core
