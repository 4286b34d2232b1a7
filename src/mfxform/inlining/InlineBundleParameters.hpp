#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Makes a constant value of each class parameter that all instances bind to the same constant, drops
/// those arguments, and hoists the class, so that its own instances can follow.
///
/// Needs a bundle that has passed CheckInbound: an unused class throws std::out_of_range, and a cycle
/// of classes boost::not_a_dag. What the evaluator throws for a constant argument ends the run. The
/// context is neither read nor written.
class InlineBundleParameters {
public:
    explicit InlineBundleParameters(Provider provider) : mProvider(std::move(provider)) {}

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;

private:
    Provider mProvider;
};

} // namespace mf::core
