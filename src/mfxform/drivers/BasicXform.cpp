/*
 * Takes a bundle through a fixed sequence of checks and transforms. Both entries end in
 * `xformImpl`, where `steps` refers to the local bundle: each transform replaces what the next
 * step reads, while a check assigns nothing back. The order matters: the model is first checked as
 * delivered, then parameters are folded, events, assertions and derivatives are lowered, and
 * variables are eliminated, with a last check on the result.
 */
#include "mfxform/drivers/BasicXform.hpp"

#include "mfxform/asserts/FlushConstantAsserts.hpp"
#include "mfxform/asserts/LowerAssertions.hpp"
#include "mfxform/checks/CheckBasic.hpp"
#include "mfxform/checks/CheckCommon.hpp"
#include "mfxform/checks/CheckDer.hpp"
#include "mfxform/checks/CheckInbound.hpp"
#include "mfxform/checks/UnsquareBlocks.hpp"
#include "mfxform/drivers/detail/Steps.hpp"
#include "mfxform/elimination/EqualVarElim.hpp"
#include "mfxform/elimination/OutputVarElim.hpp"
#include "mfxform/elimination/PsVarElim.hpp"
#include "mfxform/events/LowerEvents.hpp"
#include "mfxform/inlining/InlineBundleParameters.hpp"
#include "mfxform/inlining/ParametricHoisting.hpp"
#include "mfxform/lowering/LowerDers.hpp"
#include "mfxform/lowering/ReduceDotOrder.hpp"
#include "mfxform/scaling/ScaleContinuousValues.hpp"
#include "mfxform/values/RemoveUnusedValues.hpp"
#include "mfxform/values/ResolvePriority.hpp"

namespace mf::core {

SystemBundle BasicXform::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return xformImpl(std::move(bundle), context);
}

System BasicXform::operator()(System system) const
{
    // This context serves one run, and what the steps record in it is dropped on return. A caller
    // whose next pipeline reads that record must use the bundle entry.
    SystemBundleTransformContext context;
    return xformImpl(SystemBundle(std::move(system)), context).topSystem();
}

SystemBundle BasicXform::xformImpl(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    drivers::Steps steps(bundle, context);
    steps.check("BasicXform.CheckInbound", [&] { return CheckInbound{}; });
    steps.check("BasicXform.CheckBasic", [&] { return CheckBasic{mProvider, mDisallowTransferFunctions}; });
    steps.check("BasicXform.UnsquareBlocks", [&] { return UnsquareBlocks{mProvider}; });

    steps.transform("BasicXform.RemoveUnusedValues", [&] { return RemoveUnusedValues{}; });
    steps.transform("BasicXform.InlineBundleParameters", [&] { return InlineBundleParameters{mProvider}; });
    steps.transform("BasicXform.ParametricHoisting", [&] { return ParametricHoisting{mProvider}; });

    steps.transform("BasicXform.LowerEvents", [&] { return LowerEvents{mProvider}; });
    steps.transform("BasicXform.LowerAssertions", [&] {
        return LowerAssertions{mProvider, mc_get_inner_loop()};
    });
    steps.transform("BasicXform.LowerDers", [&] { return LowerDers{mProvider}; });
    // Placed after LowerDers, so it judges what that lowering has left, not the derivatives of the
    // delivered model.
    steps.check("BasicXform.CheckDer", [&] { return CheckDer{}; });
    steps.transform("BasicXform.ResolvePriority", [&] { return ResolvePriority{}; });
    steps.transform("BasicXform.ReduceDotOrder", [&] { return ReduceDotOrder{mProvider}; });
    steps.transform("BasicXform.IntegTransform", [&] {
        return IntegTransform{mProvider, mIntegTransformMode};
    });

    // With diagnostics on, this whole block is skipped. With only `mAvoidNonlinearObservables` on,
    // PsVarElim still runs but is told of the option, and OutputVarElim alone is left out.
    if (!mForDiagnostics) {
        steps.transform("BasicXform.PsVarElim", [&] {
            return PsVarElim{mProvider, mAvoidNonlinearObservables};
        });
        steps.transform("BasicXform.EqualVarElim", [&] { return EqualVarElim{mProvider}; });
        steps.transform("BasicXform.FlushConstantAsserts", [&] {
            return FlushConstantAsserts{mProvider, mIgnoreConstantAsserts};
        });
        if (!mAvoidNonlinearObservables)
            steps.transform("BasicXform.OutputVarElim", [&] { return OutputVarElim{mProvider}; });
    }
    // Stands outside the block above, so a diagnostics run can be scaled too, and after it, so
    // variables already eliminated are not scaled.
    if (mScaleContinuousValues)
        steps.transform("BasicXform.ScaleContinuousValues", [&] { return ScaleContinuousValues{}; });

    steps.check("BasicXform.CheckCommon", [&] { return CheckCommon{}; });
    return bundle;
}

} // namespace mf::core
