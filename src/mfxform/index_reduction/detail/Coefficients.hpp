#pragma once

#include "mfxform/index_reduction/detail/ScalarView.hpp"
#include "mfxform/index_reduction/detail/Verdicts.hpp"
#include "mfxform/platform/expr/ExpressionEvaluator.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"

namespace mf::core::index_reduction {

/// Finds the entries of a Jacobian that are plain real numbers.
///
/// Only literals count, also through intermediates: no parameter does, nor a named constant. A
/// conditional is a number if both its branches are that same number. No tolerance is applied.
class Coefficients {
public:
    Coefficients(ScalarView const& view, Notes const& notes, Provider const& provider);

    std::optional<double> operator()(Expression const& entry);

private:
    bool isConstant(Expression const& e);
    bool hasEqualBranches(Conditional const& choice);
    std::optional<double> valueOnThenBranches(Expression const& e);

    ScalarView const& mView;
    ExpressionEvaluator mEvaluator;
    ExpressionPredicate mHoldsDot;
    Verdicts mIsConstant;
    Rewriter mTakeThenBranches;
};

} // namespace mf::core::index_reduction
