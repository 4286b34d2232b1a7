/*
 * Builds the variability lookup for a system already split into domains, in which time-domain
 * values count as constants. One callback answers for the system's own values, the other for
 * values used through an instance, by way of the list of its class. Both hold their own copies of
 * the maps, so they do not depend on the arguments staying alive.
 */
#include "mfxform/freqtime/freqtime_sys_variabilities.hpp"

#include "mfxform/platform/foundation/Terminate.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core {
namespace {

// A continuous variable is judged by its flag alone; of the other kinds, only an input counts.
bool is_time_domain(Value const& value)
{
    auto const* variable = value.getIf<Continuous>();
    return variable ? hasFlag(*variable, MFFlagStrings::timeFlag()) : value.is<Input>();
}

} // namespace

// The lists are kept per class, so the instance is first resolved to its class name. Two instances
// of one class get the same answer.
bool isTimeInterfaceValue(SubsystemValuePath const& path, InstanceMap const& instances,
                          ClassTimeValues const& classTimeValues)
{
    return classTimeValues.at(instances.at(path.subsystemId()).subsystemName()).contains(path.valuePath());
}

FreqTimeExprVariability freqtime_sys_variabilities(ValueMap const& values, InstanceMap const& instances,
                                                   ClassTimeValues const& classTimeValues)
{
    FreqTimeExprVariability variabilities;
    variabilities.symbolVariabilityFcn([values, ordinary = system_variabilities(ValueMap(values))](
                                           ValuePath const& path) -> FreqTimeExprVariability::Answer {
        Value const* value = values.find(path);
        if (!value)
            foundation::core::diag::terminate("do not expect undefined symbol", "freqtime_sys_variabilities");
        // An intermediate is answered with its definition, not with a variability, and so gets to
        // neither `is_time_domain` nor `ordinary`.
        if (value->is<Intermediate>())
            return *value->definition();
        return is_time_domain(*value) ? Variability::Constant : ordinary(path);
    });
    variabilities.subsystemSymbolVariabilityFcn([instances, classTimeValues](SubsystemValuePath const& path) {
        return isTimeInterfaceValue(path, instances, classTimeValues) ? Variability::Constant
                                                                      : Variability::Continuous;
    });
    return variabilities;
}

FreqTimeExprVariability freqtime_sys_variabilities(System const& system,
                                                   ClassTimeValues const& classTimeValues)
{
    return freqtime_sys_variabilities(system.values(), system.subsystemInstances(), classTimeValues);
}

} // namespace mf::core
