#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Throws "ExactlyEqualCompareInFrequencyTime" if an equation tests a continuous variable, or a value of
/// an instance, for equality, directly or through intermediates. Its rounding or its sign may be tested.
/// Leaves no record in the context.
class CheckPhasor {
public:
    void operator()(SystemBundle const& bundle, SystemBundleTransformContext& context) const;
    void operator()(System const& system) const;
};

} // namespace mf::core

namespace quarvel::common::mf::system::xform {

struct ExactlyEqualCompareInFrequencyTime : resource_core::BaseMsgID {
    ExactlyEqualCompareInFrequencyTime();
};

} // namespace quarvel::common::mf::system::xform
