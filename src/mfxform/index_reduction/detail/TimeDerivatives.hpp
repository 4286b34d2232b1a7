#pragma once

#include "mfxform/frame/IntermediateDots.hpp"
#include "mfxform/index_reduction/detail/ScalarView.hpp"
#include "mfxform/index_reduction/detail/Verdicts.hpp"

namespace mf::core::index_reduction {

/// Differentiates the equations of one system by time.
class TimeDerivatives {
public:
    explicit TimeDerivatives(ScalarView const& view);

    /// The normalised derivative, in the Dots of continuous variables and inputs.
    ///
    /// There is none for what involves an external call, an operator of time, a Delayed, a real value
    /// that jumps, an input of more than two dimensions, or a function other than a table look-up.
    std::optional<Expression> operator()(Expression const& e);

private:
    bool isDifferentiable(Expression const& e);
    bool isDifferentiableValue(Expression const& reference);

    ScalarView const& mView;
    ExpressionVariability mVariabilities;
    LowerTimeDerivative mLowerDers;
    ExpandIntermediateDots mExpandDots;
    Verdicts mIsDifferentiable;
};

} // namespace mf::core::index_reduction
