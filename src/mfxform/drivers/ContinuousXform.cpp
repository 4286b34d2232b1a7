/*
 * Carries a bundle through delays, scaling, linear elimination, asserts, zero crossings and
 * regularisation, and can repeat the elimination once Irhc or index reduction has changed the
 * system. `xformImpl` does the work for both entries, which differ in their context and in whether
 * the index may be reduced. `steps` and `reduce_index` refer to the same local bundle, so what one
 * assigns is what the other reads.
 */
#include "mfxform/drivers/ContinuousXform.hpp"

#include "mfxform/asserts/IntroduceAsserts.hpp"
#include "mfxform/drivers/detail/Steps.hpp"
#include "mfxform/elimination/EliminateLinearEquations.hpp"
#include "mfxform/events/LowerEvents.hpp"
#include "mfxform/index_reduction/IndexReductionMessenger.hpp"
#include "mfxform/index_reduction/IndexReductionXform.hpp"
#include "mfxform/lowering/LowerDelays.hpp"
#include "mfxform/scaling/ApplyJacobianScaling.hpp"
#include "mfxform/scaling/Irhc.hpp"
#include "mfxform/zero_crossings/Discontinuity.hpp"
#include "mfxform/zero_crossings/Regularization.hpp"

#include <iostream>

namespace mf::core {
namespace {

// With the default, the step itself decides and extends pivoting only for a linear model of at
// most 1000 elements; `true` lifts both conditions.
void eliminate_linear_equations(drivers::Steps& steps, Provider const& provider,
                                bool const& extendPivoting = false)
{
    steps.transform("MF.ContinuousXform.EliminateLinearEquations", [&] {
        return EliminateLinearEquations{provider, extendPivoting};
    });
}

void reduce_index(SystemBundle& bundle, drivers::Steps& steps, Provider const& provider, bool allowed)
{
    IndexReductionOptions const options(IndexReductionMethod::getInstance()->get());
    if (options.method == IndexReductionOptions::Algorithm::None)
        return;
    // The messenger is shared state. It is set even when reduction is not allowed, but not when
    // the method is None.
    IndexReductionMessenger::get().level = options.reportLevel;
    IndexReductionMessenger::get().stream = &std::cout;
    if (!allowed)
        return;

    bool reduced = false;
    // The transform takes and returns one system, so the bundle is rebuilt from the top system
    // alone. The bundle entry passes `allowed` as false and never gets this far.
    drivers::Steps::run("MF.ContinuousXform.IndexReductionXform", [&] {
        bundle = SystemBundle(IndexReductionXform{provider, options}(bundle.topSystem(), reduced));
    });
    if (!reduced)
        return;
    diagnostics::core::ScalableBuildPatternReport::setIndexRedux(true);
    if (options.eliminateAgain)
        eliminate_linear_equations(steps, provider);
}

} // namespace

ContinuousXform::ContinuousXform(Provider provider, bool forDiagnostics, bool suppressIndexReduction,
                                 bool ignoreAssertDiscontinuities)
    : mProvider(std::move(provider)),
      mForDiagnostics(forDiagnostics),
      mSuppressIndexReduction(suppressIndexReduction),
      mIgnoreAssertDiscontinuities(ignoreAssertDiscontinuities)
{
}

SystemBundle ContinuousXform::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return xformImpl(std::move(bundle), context, /*allowIndexReduction=*/false);
}

System ContinuousXform::operator()(System system) const
{
    SystemBundleTransformContext context;
    // A lone system brings no record of BasicXform's steps, so their names are entered here before
    // the first step runs. The caller must really have run those steps.
    context.dependencyContext() = {
        {"CheckBasic", {}}, {"LowerDers", {}}, {"LowerAssertions", {}}, {"IntegTransform", {}}};
    return xformImpl(SystemBundle(std::move(system)), context, /*allowIndexReduction=*/true).topSystem();
}

SystemBundle ContinuousXform::xformImpl(SystemBundle bundle, SystemBundleTransformContext& context,
                                        bool allowIndexReduction) const
{
    drivers::Steps steps(bundle, context);
    steps.transform("MF.ContinuousXform.LowerDelays", [&] { return LowerDelays{mProvider}; });
    steps.transform("MF.ContinuousXform.ApplyJacobianScaling",
                    [&] { return ApplyJacobianScaling{mProvider}; });
    if (!mForDiagnostics)
        eliminate_linear_equations(steps, mProvider, mAlwaysExtendPivoting);

    steps.transform("MF.ContinuousXform.IntroduceAsserts", [&] {
        return IntroduceAsserts{mProvider, /*checkPreconditions=*/true, mc_get_inner_loop()};
    });
    // Follows IntroduceAsserts, so the asserts added there are already in the model when this step
    // runs.
    steps.transform("MF.ContinuousXform.Discontinuity", [&] {
        return Discontinuity{mProvider, mForFixedStep, mIgnoreAssertDiscontinuities};
    });
    steps.transform("MF.ContinuousXform.Regularization", [&] {
        return Regularization{mProvider, *mUnitContext, mExtend};
    });

    if (!mForDiagnostics) {
        // Irhc reports through `changed`, which `transform` passes on by reference. The
        // elimination is repeated only if this step altered the system.
        bool changed = false;
        steps.transform(
            "MF.ContinuousXform.Irhc",
            [&] {
                return Irhc{mProvider, mExtend};
            },
            changed);
        if (changed)
            eliminate_linear_equations(steps, mProvider);
    }
    if (!mForDiagnostics && !mSuppressIndexReduction)
        reduce_index(bundle, steps, mProvider, allowIndexReduction);

    // Comes last and does not depend on the diagnostics setting.
    if (mc_get_inner_loop())
        steps.transform("MF.ContinuousXform.LowerEvents", [&] {
            return LowerEvents{mProvider, /*impulses=*/true};
        });
    return bundle;
}

} // namespace mf::core
