#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Removes the constant values, derived parameters and intermediates that nothing uses, directly or
/// through other values. Values of every other kind stay, with all that they use, and so does the order.
class RemoveUnusedValues {
public:
    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
};

} // namespace mf::core
