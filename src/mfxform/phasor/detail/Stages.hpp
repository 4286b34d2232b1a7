#pragma once

// The stages of PhasorTransform before the sampling.

#include "mfxform/freqtime/TimeFreqPropagation.hpp"
#include "mfxform/phasor/PhasorTransform.hpp"
#include "mfxform/platform/expr/ExpressionType.hpp"

namespace mf::core::phasor {

using Settings = PhasorTransform::Settings;
using Result = PhasorTransform::Result;

/// Finds and checks the sources and sensors, and fills in the result's frequencies, periods and sample
/// points. Gives the seeds of the partition.
TimeFreqInfo validate_phasor(System const& system, ExpressionType const& types, Settings const& settings,
                             Result& result);

/// What is left of the partition's time domain: the equations with a Dot, and the states that they determine.
DomainMarks dynamic_part(DomainMarks const& timeDomain, System const& system, ExpressionType const& types);

struct Substitution {
    System system;
    Result::SubstitutionMap map;
    /// The offsets and amplitudes.
    HashSet<ValuePath> phasorVariables;
};

/// Replaces each continuous variable outside the time domain by its offset and amplitudes. Its Dots become
/// Ders, and transfer functions their responses. The values come back sorted.
Substitution substitute_phasors(System const& system, ExpressionType const& types,
                                HashSet<ValuePath> const& timeVariables,
                                std::vector<double> const& angularFrequencies);

/// Marks the observables of the frequency domain, and puts behind each branch observable the integrals that
/// give its components.
ObservableMap with_branch_observables(ObservableMap const& observables, double baseFrequency,
                                      HashSet<ValuePath> const& timeVariables);

/// For a new name that the model has given to something else.
[[noreturn]] void throw_name_taken(ValuePath const& path);

} // namespace mf::core::phasor
