#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Solves for the scalar variables that occur in one equation only, and there with a constant coefficient.
/// Each becomes an intermediate, behind all other values, and its equation is dropped; that can leave the
/// next variable with one equation. Nothing is substituted.
///
/// A variable stays if it is differential; if it has a priority, a range, or the interface or integ flag;
/// or if it is used by another value, a constraint equation, a branch observable, or an equation that is
/// dynamic, an array, or of the complex or the delay domain. Equations of the frequency domain are neither
/// solved nor counted.
///
/// Needs a bundle that has passed CheckBasic, and whose Der nodes have been lowered.
class OutputVarElim {
public:
    explicit OutputVarElim(Provider provider) : mProvider(std::move(provider)) {}

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
    System systemXform(System const& system, ExpressionType const& types) const;

private:
    Provider mProvider;
};

} // namespace mf::core
