#pragma once

#include "mfxform/freqtime/FreqTimeExprVariability.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// For each class, its interface variables that are in the time domain.
using ClassTimeValues = qvf::SequenceMap<ClassName, qvf::SequenceSet<ValuePath>>;

/// Whether the instance's class lists the value. Throws std::out_of_range if either is unknown.
bool isTimeInterfaceValue(SubsystemValuePath const& path, InstanceMap const& instances,
                          ClassTimeValues const& classTimeValues);

/// The variabilities of a system that has been sorted into domains. Inputs, variables with `timeFlag` and
/// the listed values of instances are constant; all else is as for `system_variabilities`. A reference
/// to an unknown value aborts.
FreqTimeExprVariability freqtime_sys_variabilities(ValueMap const& values, InstanceMap const& instances,
                                                   ClassTimeValues const& classTimeValues);
FreqTimeExprVariability freqtime_sys_variabilities(System const& system,
                                                   ClassTimeValues const& classTimeValues);

} // namespace mf::core
