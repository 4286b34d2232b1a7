#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Divides each element of each equation by a positive constant, so that its largest partial derivative
/// has magnitude 1 at the initial values. Nothing else changes.
///
/// The derivatives are those by the continuous variables, by their Dots, and by the interface variables
/// of instances. One counts only if it is finite, there and at a point a little above and below, and is
/// no spike: at most 1e8 times what it is at those two. An element without any is divided by 1.
///
/// Needs Der, Integ and Delay to be lowered, and Dots to be of the first order. Throws CyclicDefinition;
/// and std::out_of_range if a derivative needs a value of a subsystem that is no interface variable, and on
/// the entry for one system if that has any instance.
class ApplyJacobianScaling {
public:
    explicit ApplyJacobianScaling(Provider provider) : mProvider(std::move(provider)) {}

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;

private:
    Provider mProvider;
};

} // namespace mf::core
