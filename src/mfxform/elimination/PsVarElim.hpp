#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

enum class PsEliminationMode : std::int32_t {
    Never = -1,
    Default = 0,                 ///< like Never
    UnlessAvoidingNonlinear = 1, ///< as is any number without a name
    Always = 2,
};

/// Eliminates the psinput and psoutput variables that follow explicitly from the inputs.
///
/// It looks at the equations that relate only such variables, inputs and the time, solves each for a
/// variable with a constant coefficient, and propagates from the inputs. What it reaches becomes an
/// intermediate, and its equation goes. A variable that is differentiated, determined twice or part of
/// a loop stays. Needs a bundle that has passed CheckBasic, without Der nodes.
class PsVarElim {
public:
    explicit PsVarElim(Provider provider, bool avoidNonlinearObservables = false)
        : mProvider(std::move(provider)), mAvoidNonlinearObservables(avoidNonlinearObservables)
    {
    }

    /// Process-wide and not guarded. Under the default, every system comes back unchanged.
    static PsEliminationMode eliminationMode() { return mEliminationMode; }
    static void eliminationMode(PsEliminationMode mode) { mEliminationMode = mode; }

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
    System systemXform(System const& system, ExpressionType const& types) const;

private:
    static PsEliminationMode mEliminationMode;

    Provider mProvider;
    bool mAvoidNonlinearObservables;
};

} // namespace mf::core
