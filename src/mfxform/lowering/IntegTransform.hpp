#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Replaces each integral by a new state x with the equation dot(x) - integrand. Equal integrals are
/// not merged.
///
/// An integral over a window of length L becomes x - delay(x, L), whose history is x itself: it is 0
/// until one full window has passed. The assert "IntegrationLimitInTheFuture" checks that L >= 0.
///
/// The new variables, "integ_induced_0" and so on, stand before the other values, and their equations
/// after the others. An expression that holds an integral also gives its own assertions up to the
/// system. What was exempt from domain checks stays so. Instance arguments stay as they are.
///
/// Needs a bundle that has passed CheckBasic.
class IntegTransform {
public:
    /// What becomes of an integral over a window.
    enum class TransformMode : std::uint32_t {
        DelayedState = 0,
        /// It stays, for the frequency-time analysis, but between two new variables that carry
        /// `integFlag`: the equations are a - integrand, which carries it too, and b - integ(a, L).
        KeepWindow = 1,
    };

    explicit IntegTransform(Provider provider, TransformMode mode = TransformMode::DelayedState)
        : mProvider(std::move(provider)), mMode(mode)
    {
    }

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
    System systemXform(System const& system, ExpressionType const& types) const;

private:
    Provider mProvider;
    TransformMode mMode;
};

} // namespace mf::core
