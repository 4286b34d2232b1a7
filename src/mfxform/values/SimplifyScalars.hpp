#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Makes a scalar of every value, equation, predicate, observable and instance argument that is an
/// array of one element, and resolves constant indices throughout, those into constant values too.
///
/// Where an array is still expected, a value that became scalar stands in a ToArray. Nothing is
/// added, removed or reordered. A Continuous or Discrete that becomes scalar loses its TransformInfo.
class SimplifyScalars {
public:
    explicit SimplifyScalars(Provider provider) : mProvider(std::move(provider)) {}

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;

    /// `types` are those of `system` as it is, and of its classes before they are transformed.
    System systemXform(System const& system, ExpressionType const& types) const;

private:
    Provider mProvider;
};

} // namespace mf::core
