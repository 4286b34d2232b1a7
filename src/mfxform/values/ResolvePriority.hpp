#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Settles the initialisation priorities that the front end has left open.
///
/// A continuous variable whose Dot occurs in an equation, a constraint equation or an intermediate
/// gets a high priority, and every other variable none. An observable of the same path follows, if its
/// own priority is open. The Dot of a subsystem's value in those places throws qvf::BadGet.
class ResolvePriority {
public:
    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
};

} // namespace mf::core
