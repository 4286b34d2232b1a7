/*
 * Builds the frequency-time messages: each constructor passes its own type name as a string to
 * xform_record and the result to BaseMsgID, so a type and its string have to be renamed together.
 */
#include "mfxform/freqtime/FreqTimeMessages.hpp"

#include "mfxform/frame/Messages.hpp"

namespace quarvel::common::mf::system::xform {

using ::mf::core::xform_record;

IntegPeriodNonPositive::IntegPeriodNonPositive() : BaseMsgID(xform_record("IntegPeriodNonPositive")) {}

NonSinusoidalSourceInFrequencyTime::NonSinusoidalSourceInFrequencyTime()
    : BaseMsgID(xform_record("NonSinusoidalSourceInFrequencyTime"))
{
}

NonCommensurateFrequencyTimeSources::NonCommensurateFrequencyTimeSources()
    : BaseMsgID(xform_record("NonCommensurateFrequencyTimeSources"))
{
}

// The name travels as the record's only argument.
FrequencyTimeReservedVariableSuffix::FrequencyTimeReservedVariableSuffix(std::string name)
    : BaseMsgID(xform_record("FrequencyTimeReservedVariableSuffix", {std::move(name)}))
{
}

} // namespace quarvel::common::mf::system::xform
