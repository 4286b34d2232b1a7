#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"
#include "mfxform/platform/units/Units.hpp"

namespace mf::core {

/// The second pipeline, for the result of BasicXform. It lowers delays, scales the equations, eliminates
/// linear ones, adds domain checks and zero crossings, regularises, removes hidden linear constraints,
/// and reduces the index as IndexReductionMethod says.
///
/// Each step goes through the host's instrumentation hook as "MF.ContinuousXform.<class name>", and the
/// first exception ends the run. All options are off at first.
class ContinuousXform {
public:
    explicit ContinuousXform(Provider provider = {}, bool forDiagnostics = false,
                             bool suppressIndexReduction = false, bool ignoreAssertDiscontinuities = false);

    /// Needs the context that BasicXform has recorded in. It never reduces the index.
    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System system) const;

    /// For the units of branch observables. It must outlive the pipeline.
    unit_manager::Context const& unitContext() const { return *mUnitContext; }
    void unitContext(unit_manager::Context const& context) { mUnitContext = &context; }

    /// Eliminates nothing and leaves the index alone, so that the result stays close to the model.
    bool forDiagnostics() const { return mForDiagnostics; }
    void forDiagnostics(bool on) { mForDiagnostics = on; }

    /// Lets the first elimination search harder for pivots, however large the system is.
    bool alwaysExtendPivoting() const { return mAlwaysExtendPivoting; }
    void alwaysExtendPivoting(bool on) { mAlwaysExtendPivoting = on; }

    /// The option of that name of Regularization and Irhc.
    bool extend() const { return mExtend; }
    void extend(bool on) { mExtend = on; }

    /// Makes modes also for conditions under a NoEvent tag.
    bool forFixedStep() const { return mForFixedStep; }
    void forFixedStep(bool on) { mForFixedStep = on; }

private:
    SystemBundle xformImpl(SystemBundle bundle, SystemBundleTransformContext& context,
                           bool allowIndexReduction) const;

    Provider mProvider;
    unit_manager::Context const* mUnitContext = &unit_manager::DefaultContext::get();
    bool mForDiagnostics;
    bool mAlwaysExtendPivoting = false;
    bool mExtend = false;
    bool mForFixedStep = false;
    bool mSuppressIndexReduction;
    bool mIgnoreAssertDiscontinuities;
};

} // namespace mf::core
