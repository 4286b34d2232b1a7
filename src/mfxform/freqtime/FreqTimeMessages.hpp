/*
 * Declares four message types on top of BaseMsgID, and a short namespace alias through which the
 * transforms construct them for throw_message.
 */
#pragma once

// The exported message factories of the two frequency-time paths.

#include "mfxform/platform/foundation/Message.hpp"

namespace quarvel::common::mf::system::xform {

struct IntegPeriodNonPositive : resource_core::BaseMsgID {
    IntegPeriodNonPositive();
};

struct NonSinusoidalSourceInFrequencyTime : resource_core::BaseMsgID {
    NonSinusoidalSourceInFrequencyTime();
};

struct NonCommensurateFrequencyTimeSources : resource_core::BaseMsgID {
    NonCommensurateFrequencyTimeSources();
};

// It alone takes an argument: the caller passes the variable's whole path as text, and explicit
// keeps a bare string from converting into this message.
struct FrequencyTimeReservedVariableSuffix : resource_core::BaseMsgID {
    explicit FrequencyTimeReservedVariableSuffix(std::string name);
};

} // namespace quarvel::common::mf::system::xform

namespace mf::core {

/// `throw_message(messages::IntegPeriodNonPositive())`
namespace messages = quarvel::common::mf::system::xform;

} // namespace mf::core
