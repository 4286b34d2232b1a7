#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core {

/// Removes the constraints that linear equations with constant coefficients hide among the states, as
/// two capacitors in parallel do.
///
/// Each constraint makes one element of a state algebraic, the leftmost that will do, and adds its own
/// time derivative as an equation. The other states get explicit equations, dot(x) + A x + B u + c,
/// unless they have an equation to themselves, which stays. The observable of a state that becomes
/// algebraic is flagged DemotedState. An array that does so only in part becomes an intermediate over
/// two new variables, "alg" and "diff", and a system that refers to it through an instance gets an
/// intermediate "subsys_value".
///
/// A system that has no such constraint, or that cannot be treated, comes back as it is, without a
/// message. Needs Der to be lowered; a system that refers into subsystems needs a bundle entry. Throws
/// CyclicDefinition, qvf::BadGet for the Dot of a subsystem's value, and what the evaluation of a
/// coefficient throws: no external function is known to it.
class Irhc {
public:
    explicit Irhc(Provider provider, bool extend = false, bool dcfix = false)
        : mProvider(std::move(provider)), mExtend(extend), mDcfix(dcfix)
    {
    }

    /// Admits equations that are not affine, so long as none of them has to be rewritten.
    bool extend() const { return mExtend; }
    void extend(bool admit) { mExtend = admit; }

    /// Looks instead for combinations of equations that leave only derivatives and sinusoids of the
    /// time, and adds their integrals. These have no constant of integration, which fixes the level
    /// that a steady state would leave open.
    void dcfix(bool integrate) { mDcfix = integrate; }

    /// `changed` tells whether any system was rewritten.
    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context, bool& changed) const;
    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system, bool& changed) const;
    System operator()(System const& system) const;

private:
    SubsystemTransformResult systemXform(System const& system, bool& changed,
                                         SubsystemTypes subsystemTypes) const;

    Provider mProvider;
    bool mExtend;
    bool mDcfix;
};

} // namespace mf::core
