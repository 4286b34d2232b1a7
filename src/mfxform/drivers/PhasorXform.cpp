/*
 * Checks a model, applies one phasor step, drops unused values and hands the result to a
 * ContinuousXform set up by `continuousPipeline`. The bundle entry accepts only a harmonic count
 * of 0 and so always uses PhasorBasic, while the System entry chooses by the count.
 */
#include "mfxform/drivers/PhasorXform.hpp"

#include "mfxform/checks/CheckPhasor.hpp"
#include "mfxform/drivers/ContinuousXform.hpp"
#include "mfxform/drivers/detail/Steps.hpp"
#include "mfxform/freqtime/PhasorBasic.hpp"
#include "mfxform/platform/foundation/Terminate.hpp"
#include "mfxform/values/RemoveUnusedValues.hpp"

namespace mf::core {

SystemBundle PhasorXform::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    CheckPhasor{}(bundle, context);
    if (mSettings.harmonicCount != 0)
        foundation::core::diag::terminate("Scalable build does not support PhasorTransform", "PhasorXform");

    drivers::Steps(bundle, context).transform("PhasorXform.PhasorBasic", [&] {
        return PhasorBasic{mProvider, mForDiagnostics};
    });
    // Called without the hook. Values that the phasor step has left unused do not reach the
    // continuous pipeline.
    bundle = RemoveUnusedValues{}(std::move(bundle), context);
    return continuousPipeline()(std::move(bundle), context);
}

System PhasorXform::operator()(System system) const
{
    CheckPhasor{}(system);
    // Counts of 0 and 2 both take the other branch.
    if (mSettings.harmonicCount == 1)
        drivers::Steps::run("PhasorXform.PhasorTransform", [&] {
            system = PhasorTransform{mSettings, mProvider}(system).system;
        });
    else
        drivers::Steps::run("PhasorXform.PhasorBasic", [&] {
            system = PhasorBasic{mProvider, mForDiagnostics}(system);
        });
    system = RemoveUnusedValues{}(system);
    return continuousPipeline()(std::move(system));
}

ContinuousXform PhasorXform::continuousPipeline() const
{
    ContinuousXform pipeline(mProvider, mForDiagnostics, /*suppressIndexReduction=*/true);
    // True only after PhasorTransform, since the bundle entry gets here with a count of 0.
    pipeline.alwaysExtendPivoting(mSettings.harmonicCount == 1);
    pipeline.unitContext(*mUnitContext);
    return pipeline;
}

} // namespace mf::core
