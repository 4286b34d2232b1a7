#pragma once

#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// Puts the algebraic equations into block-triangular order, and turns each variable that one of them
/// determines by itself, with a constant coefficient, into an intermediate.
///
/// A variable stays if a branch observable or an equation with a delayed value uses it, if the rest of
/// its equation is nonlinear in something discrete, or if that equation uses a differential variable.
/// In the result the differential equations come first. Values of subsystems in the equations and
/// observables concerned throw qvf::BadGet.
class DMEliminate {
public:
    explicit DMEliminate(Provider provider, bool limitToLowerRH = false)
        : mProvider(std::move(provider)), mLimitToLowerRH(limitToLowerRH)
    {
    }

    /// Stops at the first block that does not qualify, counting from the lower right corner.
    bool limitToLowerRH() const { return mLimitToLowerRH; }
    void limitToLowerRH(bool on) { mLimitToLowerRH = on; }

    System operator()(System const& system) const;

private:
    Provider mProvider;
    bool mLimitToLowerRH;
};

} // namespace mf::core
