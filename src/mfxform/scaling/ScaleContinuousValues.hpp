#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Restates each continuous variable in units of its absolute tolerance a: its path then holds x/a, with
/// the tolerance 1, and every use of it is multiplied by a, in the systems that instantiate its class too.
///
/// Needs a bundle that has passed CheckBasic. A reference to a subsystem's value that is not continuous
/// throws std::out_of_range, as does any reference into a subsystem on the entry for one system; the
/// Dot of a subsystem's value throws qvf::BadGet.
class ScaleContinuousValues {
public:
    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
};

} // namespace mf::core
