#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Leaves only first derivatives in the intermediates, the three kinds of equation and the events.
///
/// A value x whose highest Dot there has the level L gets the variables y1 = dot(x), y2 = dot(y1) and so
/// on up to y(L-1), and dot(x, k) becomes dot(y(k-1)). They are named "dot_order_reduced_0" and so on,
/// in the order in which the values first occur under a Dot; their equations stand before the others.
/// Intermediates keep their origins, and the values come back sorted.
///
/// Needs a system whose Der nodes have been lowered, and aborts if it meets one.
class ReduceDotOrder {
public:
    explicit ReduceDotOrder(Provider provider) : mProvider(std::move(provider)) {}

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;

private:
    Provider mProvider;
};

} // namespace mf::core
