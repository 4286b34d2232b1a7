#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Settles the asserts whose predicates are constant, and removes them. Those that depend on a
/// parameter stay for the simulation.
///
/// A failed warning is issued at once, unless `ignoreConstantAsserts` is set. All failed errors of a
/// system are then thrown together, as the causes of "AssertsFailed". An array holds if all its elements
/// do; a predicate that is not logical throws std::bad_variant_access.
class FlushConstantAsserts {
public:
    explicit FlushConstantAsserts(Provider provider, bool ignoreConstantAsserts = false)
        : mProvider(std::move(provider)), mIgnoreConstantAsserts(ignoreConstantAsserts)
    {
    }

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;

private:
    Provider mProvider;
    bool mIgnoreConstantAsserts;
};

} // namespace mf::core
