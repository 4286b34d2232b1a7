#pragma once

// Sorts equations and variables into a frequency domain and a time domain.

#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// What belongs to one domain in one system.
template <class Path>
struct BasicDomainMarks {
    HashSet<Path> vars;
    std::vector<bool> eqns; ///< a bit for each equation

    friend bool operator==(BasicDomainMarks const&, BasicDomainMarks const&) = default;
};

template <class Path>
struct BasicTimeFreqInfo {
    /// Nothing is marked.
    explicit BasicTimeFreqInfo(std::size_t equationCount = 0)
        : time{{}, std::vector<bool>(equationCount)}, freq(time)
    {
    }

    BasicDomainMarks<Path> time;
    BasicDomainMarks<Path> freq;

    /// The equations that join the domains, each with the variables on its frequency side.
    HashMap<std::size_t, HashSet<Path>> interfaceMap;

    /// For each variable, the positions of the equations that use it, ascending.
    HashMap<Path, std::vector<std::size_t>> varEqnMap;

    friend bool operator==(BasicTimeFreqInfo const&, BasicTimeFreqInfo const&) = default;
};

/// For a system by itself.
using DomainMarks = BasicDomainMarks<ValuePath>;
using TimeFreqInfo = BasicTimeFreqInfo<ValuePath>;

/// For a system of a bundle, whose equations can also use the values of its instances.
using GeneralDomainMarks = BasicDomainMarks<GeneralValuePath>;
using GeneralTimeFreqInfo = BasicTimeFreqInfo<GeneralValuePath>;

using TimeFreqInfos = qvf::SequenceMap<SystemPath, GeneralTimeFreqInfo>;
using InstanceClasses = qvf::SequenceMap<SubsystemId, ClassName>;
using InstanceMaps = qvf::SequenceMap<SystemPath, InstanceClasses>;

/// Spreads the marks over shared variables, into instances and out of them: first the frequency marks,
/// then the time marks. An interface equation passes neither on; it marks its interface variables as
/// frequency and its other variables as time. It ends in the time domain, as does all that no mark reaches.
///
/// Throws "VariableMarkedTimeAndFrequency" where the time marks run into the frequency domain, naming the
/// least of the variables at which they do, and "ScalableBuildMismatchedPhasorInstances" if two instances
/// of a class would mark it differently. Every system must be reached from the top, and every value that
/// is used through an instance must be in its class's `varEqnMap`; else std::out_of_range is thrown.
void time_freq_propagate(TimeFreqInfos& infos, InstanceMaps const& instances);

/// The same for a system without instances.
void time_freq_partition(TimeFreqInfo& info);

/// Throws "ScalableBuildMismatchedPhasorInstances".
[[noreturn]] void throw_mismatched_instances(ClassName const& name);

/// For debugging.
std::ostream& operator<<(std::ostream& out, GeneralDomainMarks const& marks);
std::ostream& operator<<(std::ostream& out, GeneralTimeFreqInfo const& info);

} // namespace mf::core
