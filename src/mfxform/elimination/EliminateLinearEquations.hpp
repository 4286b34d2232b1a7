#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Solves the linear equations with constant coefficients for continuous variables, which become
/// intermediates under their own paths. Nothing is substituted.
///
/// Differential equations, the equations of integrals and those with an RF domain tag are never solved.
/// These variables stay: states, those of complex-domain and delay-domain equations, those with a range or
/// with the interface or integ flag, and those with a priority whose initial value can vary. The priority
/// of any other becomes an initial equation. What is left of a partly eliminated array becomes scalar
/// variables named "retained_variable_entry0", ... If an initial value would come to depend on its own
/// variable, all variables that initial values use stay.
///
/// The result has its differential equations first and its values sorted. The system comes back as it
/// is if its states and differential equations differ in number, or if its Jacobian would fill in too much.
/// The Dot of a subsystem's value throws qvf::BadGet.
class EliminateLinearEquations {
public:
    /// Pivots are whole numbers, so as to keep rounding errors out, unless `alwaysExtendPivoting` is set or
    /// the system is small and linear throughout.
    explicit EliminateLinearEquations(Provider provider, bool alwaysExtendPivoting = false)
        : mProvider(std::move(provider)), mAlwaysExtendPivoting(alwaysExtendPivoting)
    {
    }

    /// Leaves no record in the context.
    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
    System systemXform(System const& system, ExpressionType const& types) const;

private:
    Provider mProvider;
    bool mAlwaysExtendPivoting;
};

} // namespace mf::core
