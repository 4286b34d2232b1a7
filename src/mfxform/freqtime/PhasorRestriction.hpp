#pragma once

#include "mfxform/freqtime/freqtime_sys_variabilities.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core {

/// Rejects the equations that a frequency-time simulation cannot handle. Each mask has a bit for each
/// equation; the first offender is reported, with its place as the cause.
///
/// - "NonlinearityInFrequencyTime": one of `affineCheckEquations` is not affine in the frequency-domain
///   variables. Time-domain values, parameters and discrete variables may be coefficients; modes may not.
/// - "VariableMassMatrixInFrequencyTime": one of `massMatrixCheckEquations` holds a Dot otherwise than with
///   a constant coefficient.
class PhasorRestriction {
public:
    explicit PhasorRestriction(Provider provider) : mProvider(std::move(provider)) {}

    void operator()(System const& system, std::vector<bool> const& affineCheckEquations,
                    std::vector<bool> const& massMatrixCheckEquations, SubsystemTypes const& typeFn,
                    ClassTimeValues const& classTimeValues) const;

private:
    Provider mProvider;
};

} // namespace mf::core
