#pragma once

#include "mfxform/freqtime/FreqTimeMessages.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Prepares a model that is driven by sinusoids of one frequency for frequency-time simulation.
///
/// After Irhc with `dcfix`, it finds the sources: sines and cosines of a constant times the time, plus a
/// phase. All that shares variables with a source is in the frequency domain, up to the sensors (integrals
/// over one period) and the FrequencyTimeInterface tags. The other variables, and those of the other
/// equations that hold a Dot, get `timeFlag`.
///
/// Each system gains the clock "discTime0", which holds the base frequency and stands for the time inside
/// the sines and cosines of equations without `timeFlag`. A sensor becomes the period times its integrand.
/// Observables that depend on the frequency domain are flagged FrequencyDomain or MixedDomain.
///
/// Needs a bundle that has passed BasicXform with its windowed integrals kept. Throws a MessageException
/// if there is no source, if sources, sensors or the instances of a class disagree, if the domains meet,
/// for a transfer function or a reserved name, and for what PhasorRestriction rejects. That last check is
/// skipped with `forDiagnostics`, or after `setFreqtimeRelax(true)`.
class PhasorBasic {
public:
    explicit PhasorBasic(Provider provider, bool forDiagnostics = false)
        : mProvider(std::move(provider)), mForDiagnostics(forDiagnostics)
    {
    }

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;

private:
    Provider mProvider;
    bool mForDiagnostics;
};

} // namespace mf::core
