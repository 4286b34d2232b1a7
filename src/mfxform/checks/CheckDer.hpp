#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Checks that the initial equations use no higher derivative of a value than the equations do.
///
/// Needs all derivatives to be Dots of the system's own values. A derivative counts where it stands in
/// the definition of an intermediate that the equations, or the initial equations, use.
/// Throws "InvalidInitDerVars" with an "InvalidInitDerVar" for each such value, in the system's order.
class CheckDer {
public:
    void operator()(SystemBundle const& bundle, SystemBundleTransformContext& context) const;
    void operator()(System const& system) const;
};

} // namespace mf::core
