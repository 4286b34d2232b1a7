#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Makes the equations smooth between events. Each condition, rounding, sign, index and extreme of
/// something continuous is read from a Mode ("m0", ...), and zero crossings tell the solver when to update
/// the modes. An intermediate whose definition changes gets a rewritten copy ("zc_int0", ...).
///
/// It rewrites caches, observables flagged `ZeroCrossings`, equations, constraint equations, and the error
/// asserts that are not initial, and numbers the new values in that order. Equal expressions share a mode.
/// A crossing inside a branch of a conditional is zero while the other branch is taken; only the ten
/// outermost conditionals count, and none if the crossing is met in more than ten such settings. What
/// stands under NoEvent is left as it is, and loses the tag.
///
/// The crossings replace any that the system had, and are ordered by origins, type and expression. The
/// values come out sorted, without the unused ones.
///
/// Needs Der, Integ, Delay, Assertion and Discrete to be lowered, and aborts if it meets one. Throws
/// CyclicDefinition.
class Discontinuity {
public:
    /// With `skipAssertsAndObservables`, asserts and observables are not rewritten.
    explicit Discontinuity(Provider provider, bool ignoreNoEvent = false,
                           bool skipAssertsAndObservables = false)
        : mProvider(std::move(provider)),
          mIgnoreNoEvent(ignoreNoEvent),
          mSkipAssertsAndObservables(skipAssertsAndObservables)
    {
    }

    /// Whether what stands under NoEvent gets modes and crossings too.
    bool ignoreNoEvent() const { return mIgnoreNoEvent; }
    void ignoreNoEvent(bool on) { mIgnoreNoEvent = on; }

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
    System systemXform(System const& system, ExpressionType const& types) const;

private:
    Provider mProvider;
    bool mIgnoreNoEvent;
    bool mSkipAssertsAndObservables;
};

} // namespace mf::core
