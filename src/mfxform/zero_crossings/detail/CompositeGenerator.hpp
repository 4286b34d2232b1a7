#pragma once

#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/expr/Nodes.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core::zero_crossings {

/// An expression whose sign decides a condition, and how it does.
using ZcData = std::pair<Expression, ZcType::Type>;
using OptZcData = std::optional<ZcData>;

/// Finds the zero crossing of a logical expression.
///
/// A comparison of reals gives the difference that is positive where it holds; not, and and or give the
/// negation, the minimum and the maximum of crossings of one type. A condition that cannot be taken
/// apart in this way is its own crossing, a strict one. One generator serves a whole system.
class CompositeGenerator {
public:
    /// `values` must outlive the generator.
    CompositeGenerator(ExpressionType types, ValueMap const& values, ExpressionVariability variabilities,
                       bool ignoreNoEvent);

    /// Nothing unless something continuous outside NoEvent drives the condition. Aborts on a node that is
    /// not logical or should have been lowered.
    OptZcData operator()(Expression const& condition);

private:
    struct Finding {
        OptZcData crossing;
        bool isContinuous = false;
    };

    Finding visit(Expression const& e);
    Finding ofNode(Expression const& e);
    Finding ofOperation(Op const& operation);
    Finding ofRelation(Expression const& larger, Expression const& smaller, ZcType::Type type) const;
    Finding ofNegation(Expression const& operand);
    Finding ofConnective(ExpressionList conditions, op::Id extreme);
    Finding ofRearrangement(Expression const& e);
    Finding ofReference(Expression const& reference);
    bool isContinuous(Expression const& e) const { return mVariabilities(e) == Variability::Continuous; }

    ExpressionType mTypes;
    ValueMap const& mValues;
    ExpressionVariability mVariabilities;
    bool mIgnoreNoEvent;
    NodeMemo<Finding> mFindings;
    DefinitionMemo<bool> mContinuityCache;
};

} // namespace mf::core::zero_crossings
