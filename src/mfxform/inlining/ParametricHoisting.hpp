#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Turns derived parameters, modes, caches and intermediates with a constant definition into constant
/// values, and those with a parametric one into derived parameters.
///
/// A value sees only those before it, so the values should be in dependency order. What the evaluator
/// throws, such as a failed domain check, ends the run.
class ParametricHoisting {
public:
    explicit ParametricHoisting(Provider provider) : mProvider(std::move(provider)) {}

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;

private:
    Provider mProvider;
};

} // namespace mf::core
