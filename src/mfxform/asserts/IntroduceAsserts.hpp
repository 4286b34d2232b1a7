#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Appends the domain checks of all operators (see ImplicitAsserts) to the system's asserts, and then
/// "ImaxGreaterThanImin" for the initial range of each Continuous and DiscreteExplicit. The new asserts
/// are scalar and make no events; duplicates stay.
///
/// Every definition and every event is checked, even if only an untaken branch reads it; with
/// `innerLoop`, no event is. What stands under a NoImplicitAsserts tag is exempt, and so, everywhere,
/// are the intermediates and derived parameters that it uses. Such an intermediate gets a copy with the
/// suffix "_nfp" for the use under the tag. The checks of initial equations get `initialFlag`, as they
/// need hold only at the start; those of initial values carry no flag. Needs a bundle that has passed
/// CheckBasic.
class IntroduceAsserts {
public:
    explicit IntroduceAsserts(Provider provider, bool checkPreconditions = false, bool innerLoop = false)
        : mProvider(std::move(provider)), mCheckPreconditions(checkPreconditions), mInnerLoop(innerLoop)
    {
    }

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
    System systemXform(System const& system, ExpressionType const& types) const;

    /// No operator has a precondition beyond its domain, so both settings give the same asserts.
    bool checkPreconditions() const { return mCheckPreconditions; }
    void checkPreconditions(bool check) { mCheckPreconditions = check; }

private:
    Provider mProvider;
    bool mCheckPreconditions;
    bool mInnerLoop;
};

} // namespace mf::core
