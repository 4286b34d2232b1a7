#pragma once

// Which variables an equation involves, as far as the matching is concerned.

#include "mfxform/index_reduction/detail/ScalarView.hpp"
#include "mfxform/index_reduction/detail/VariableScan.hpp"
#include "mfxform/index_reduction/detail/Verdicts.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"

namespace mf::core::index_reduction {

/// Finds the continuous variables and the Dots, other than of inputs, that a normalised expression
/// depends on: through intermediates, and through matrix products and indexing element by element.
/// Indices and the bodies of functions are not looked into.
class OccurrenceCollector {
public:
    /// With `fullDependencies`, modes are followed and a conditional contributes all its operands;
    /// without, it contributes what its branches have in common.
    OccurrenceCollector(ScalarView const& view, bool fullDependencies);

    Occurrences operator()(Expression const& e) { return mScan(e); }

private:
    void contribute(Expression const& e);
    void contributeValue(ValuePath const& path);
    void contributeElement(ScalarIndex const& index);
    bool isDirectIndexBase(Expression const& base) const;
    Expression expand(Expression const& e);
    Expression expandElement(ScalarIndex const& index);

    ScalarView const& mView;
    bool mFullDependencies;
    VariableScan mScan;
    Rewriter mExpander; // writes intermediates out in place
    DefinitionMemo<Expression> mExpansions;
};

/// Tells whether a normalised expression holds one of its variables whichever branches its conditionals
/// take. A value may stand in an intermediate or a mode; a Dot has to stand in the expression itself.
class UnconditionalOccurrence {
public:
    explicit UnconditionalOccurrence(ScalarView const& view);

    bool operator()(Expression const& e, PathAndOrder const& variable);

private:
    ExpressionPredicate mHasBranches;
    VariableScan mValues;
    VariableScan mDots;
};

/// Whether an expression holds a Dot outside the conditions of its conditionals, directly or through
/// intermediates.
Verdicts contains_derivative(ValueMap values);

} // namespace mf::core::index_reduction
