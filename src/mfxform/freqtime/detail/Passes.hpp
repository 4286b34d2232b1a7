#pragma once

// The two passes of PhasorBasic, between which the marks are propagated.

#include "mfxform/freqtime/TimeFreqPropagation.hpp"
#include "mfxform/freqtime/freqtime_sys_variabilities.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core {

struct VarEqnInfo {
    /// For each equation, whether it holds a Dot, directly or through intermediates.
    std::vector<bool> dotEquations;
    /// The windows of the sensors.
    std::vector<double> integPeriods;
};

namespace freqtime {

/// What is known of the systems that the top system leads to.
struct Analysis {
    /// In cycles per unit of time; 0 if there is no source.
    double baseFrequency = 0;
    TimeFreqInfos timeFreqInfos;
    qvf::SequenceMap<SystemPath, VarEqnInfo> varEqnInfos;
};

/// Finds the sources and sensors, and seeds the marks.
Analysis first_pass(SystemBundle const& bundle, ExpressionTypeBundle const& types);

bool matches_frequency(double baseFrequency, double frequency);

/// The frequency-time form of a system whose marks are complete.
System post_propagate(System const& system, ClassTimeValues const& classTimeValues,
                      GeneralTimeFreqInfo const& marks, VarEqnInfo const& facts, double baseFrequency,
                      ExpressionType const& types, bool forDiagnostics);

} // namespace freqtime
} // namespace mf::core
