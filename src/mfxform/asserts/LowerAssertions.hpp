#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Removes every Assertion node, and appends the asserts that it carried to the system's own: each with
/// a scalar predicate, guarded by the conditionals that stood around it, and without duplicates.
/// What was exempt from domain checks (see IntroduceAsserts) stays so. An Assertion in the body of an
/// inline function counts at each call, over the call's arguments; the body keeps only its value.
///
/// Those of initial equations come last and get `initialFlag`. With `innerLoop`, those of events are
/// dropped. Needs a bundle that has passed CheckBasic.
class LowerAssertions {
public:
    explicit LowerAssertions(Provider provider, bool innerLoop = false)
        : mProvider(std::move(provider)), mInnerLoop(innerLoop)
    {
    }

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
    System systemXform(System const& system, ExpressionType const& types) const;

private:
    Provider mProvider;
    bool mInnerLoop;
};

} // namespace mf::core
