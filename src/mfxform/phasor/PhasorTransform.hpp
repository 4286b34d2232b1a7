#pragma once

#include "mfxform/platform/foundation/Message.hpp"
#include "mfxform/platform/system/System.hpp"

#include <map>
#include <set>

namespace mf::core {

/// Turns a system that is driven by sinusoids of one frequency into equations for its periodic steady state.
///
/// Each variable x of the frequency domain becomes x_phasor_d + x_phasor_a*cos(wt) + x_phasor_b*sin(wt),
/// and each of its equations is sampled at three times of one period. The time domain keeps only equations
/// with a Dot that no source reaches, and the variables that they differentiate. An integral becomes its
/// window times the mean over the samples, and a transfer function its steady response. A branch observable
/// y gains y_branch_d, y_branch_re_1 and y_branch_im_1: its mean, and HALF its Fourier coefficients.
/// Initial equations are dropped. Without sources and with no harmonic, x becomes x_phasor_d alone.
///
/// Needs a system that has passed BasicXform with its windowed integrals kept; a Delayed value aborts.
/// Throws a MessageException if the time is used other than in a source or a simple comparison, if sources,
/// sensors and settings disagree, if the domains meet, if a new name is taken, or if the input of a transfer
/// function oscillates but is no variable.
class PhasorTransform {
public:
    struct Settings {
        /// The value of `transferFunctionMode` that admits transfer functions.
        static constexpr std::int32_t withTransferFunctions = 1;

        /// 1 for a system with sources, 0 for one without.
        std::uint64_t harmonicCount = 0;
        std::int32_t transferFunctionMode = 0;
        /// The host's; it has no effect.
        double narrowbandParameter = 0;
    };

    struct Result {
        /// Times and their weights.
        using SamplePoints = std::vector<std::pair<double, double>>;
        using SubstitutionMap = std::map<ValuePath, Expression>;

        /// The least source frequency, in cycles per unit of time; NaN without sources.
        double baseFrequency = 0;
        std::set<double> sourceFrequencies;
        std::set<double> sensorPeriods;
        /// 0 for the offset, and then that of the harmonic.
        std::vector<double> angularFrequencies;
        SamplePoints samplePoints;
        /// What stands for each replaced variable, and the definitions of the cosine and the sine in it.
        SubstitutionMap substitutions;
        System system;
    };

    PhasorTransform(Settings const& settings, Provider provider)
        : mSettings(settings), mProvider(std::move(provider))
    {
    }

    Result operator()(System const& system) const;

private:
    Settings mSettings;
    Provider mProvider;
};

} // namespace mf::core

namespace quarvel::common::mf::system::xform {

struct PhasorUnsupportedVariableType : resource_core::BaseMsgID {
    explicit PhasorUnsupportedVariableType(qvf::ustring name);
};

} // namespace quarvel::common::mf::system::xform
