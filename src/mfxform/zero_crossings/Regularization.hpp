#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"
#include "mfxform/platform/units/Units.hpp"

namespace mf::core {

/// Replaces redundant equations by ones that settle what the model leaves open, such as how two equal
/// voltage sources in parallel share a current.
///
/// Among the algebraic equations that are linear with constant coefficients, an element is redundant if
/// it is a combination of earlier ones, constant term included. A direction is open if no equation sees
/// it, and it moves no interface variable and none that a derivative term or a nonlinear equation uses.
/// For each such direction, a new equation minimises the sum of the squares of the branch observables, in
/// SI units. As many elements go as equations come; these stand last, with `nodalFlag`. Only the
/// equations change.
///
/// Needs Der to be lowered. Throws NonlinearBranchObservable, CyclicDefinition, and what the parser throws
/// for the unit of a branch observable.
class Regularization {
public:
    /// Thrown when there is a redundant element, and a branch observable is not affine in variables,
    /// inputs and time with constant coefficients.
    struct NonlinearBranchObservable : qvf::Cloneable<NonlinearBranchObservable, qvf::InternalException> {
        NonlinearBranchObservable()
            : Cloneable("NonlinearBranchObservable",
                        "a branch observable is not affine with constant coefficients")
        {
        }
    };

    /// The context must outlive the transform.
    explicit Regularization(Provider provider,
                            unit_manager::Context const& unitContext = unit_manager::DefaultContext::get(),
                            bool extend = false)
        : mProvider(std::move(provider)), mUnitContext(&unitContext), mExtend(extend)
    {
    }

    unit_manager::Context const* unitContext() const { return mUnitContext; }
    void unitContext(unit_manager::Context const& context) { mUnitContext = &context; }

    /// Whether an algebraic equation that is linear, but with a parametric or discrete coefficient or
    /// offset, counts as nonlinear. If not, one such equation leaves the whole system as it is.
    bool extend() const { return mExtend; }
    void extend(bool on) { mExtend = on; }

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
    System systemXform(System const& system, ExpressionType const& types) const;

private:
    Provider mProvider;
    unit_manager::Context const* mUnitContext;
    bool mExtend;
};

} // namespace mf::core
