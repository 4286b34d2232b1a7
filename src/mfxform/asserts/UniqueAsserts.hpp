#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Keeps the first of equal asserts. Of the places that a predicate names, only its origin stack tells
/// two asserts apart; an assert that has one comes back with that stack in a new tag on top.
///
/// Leaves no record in the context.
class UniqueAsserts {
public:
    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
};

} // namespace mf::core
