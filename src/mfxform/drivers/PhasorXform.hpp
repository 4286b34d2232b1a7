#pragma once

#include "mfxform/phasor/PhasorTransform.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"
#include "mfxform/platform/units/Units.hpp"

namespace mf::core {

class ContinuousXform;

/// Takes the place of ContinuousXform for a model that is driven by sinusoids.
///
/// With a harmonic count of 1 it runs PhasorTransform, which turns the model into equations for offsets
/// and amplitudes; with any other count PhasorBasic, which sorts it into a frequency and a time domain.
/// That step goes through the instrumentation hook. The continuous pipeline follows, without index
/// reduction.
class PhasorXform {
public:
    explicit PhasorXform(PhasorTransform::Settings const& settings, Provider provider = {},
                         bool forDiagnostics = false)
        : mSettings(settings), mProvider(std::move(provider)), mForDiagnostics(forDiagnostics)
    {
    }

    /// Aborts unless the harmonic count is 0.
    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System system) const;

    /// For the units of branch observables. It must outlive the pipeline.
    unit_manager::Context const& unitContext() const { return *mUnitContext; }
    void unitContext(unit_manager::Context const& context) { mUnitContext = &context; }

private:
    ContinuousXform continuousPipeline() const;

    PhasorTransform::Settings mSettings;
    Provider mProvider;
    unit_manager::Context const* mUnitContext = &unit_manager::DefaultContext::get();
    bool mForDiagnostics;
};

} // namespace mf::core
