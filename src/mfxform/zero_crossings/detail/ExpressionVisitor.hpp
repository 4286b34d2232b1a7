#pragma once

#include "mfxform/zero_crossings/detail/ZcMaps.hpp"

namespace mf::core::zero_crossings {

/// Removes tags of some kinds. It remembers every node, shared or not, because it is asked about one
/// expression and later about the parts of that.
class TagStripper {
public:
    explicit TagStripper(KindSet kinds) : mKinds(kinds) {}

    Expression operator()(Expression const& e);

private:
    KindSet mKinds;
    NodeMemo<Expression> mResults;
};

/// Rewrites the expressions of one system so that each jump and kink hangs on a mode, and collects the
/// zero crossings at which the modes change. New values are numbered in the order of the calls.
///
/// A mode is defined by the expression as the model has it: the walk does not enter what it discretises.
class ExpressionVisitor {
public:
    /// The system must outlive the visitor.
    ExpressionVisitor(System const& system, ExpressionType const& types, bool ignoreNoEvent);

    ExpressionVisitor(ExpressionVisitor const&) = delete;
    ExpressionVisitor& operator=(ExpressionVisitor const&) = delete;

    Expression operator()(Expression const& e);

    /// The modes, with their origins, and the rewritten copies of intermediates.
    ValueMap newValues() const;

    /// Those of all expressions so far, in no particular order.
    std::vector<Zc> zcs() { return mMaps.zcs(mFound, mTypes); }

private:
    /// The innermost origin around the node being walked, and whether anything has asked for it.
    struct CurrentOrigin {
        OptionalOrigin value;
        bool isRead = false;
    };

    struct Walked {
        Expression result;
        ZcMap zcs;
    };

    // Sharing: ExpressionVisitor.cpp
    Walked apart(Expression const& e);
    Walked again(Expression const& e);
    Expression adopt(Walked const& walked);

    // The kinds of node: ExpressionVisitor.cpp
    Expression ofNode(Expression const& e);
    Expression ofConditional(Conditional const& e);
    Expression ofConversion(Conversion const& e);
    Expression ofIndexing(Expression const& e);
    Expression ofAccum(Accum const& e);
    Expression ofTag(Tag const& e);
    Expression ofReference(Expression const& e);

    // The operators: OperatorRewrites.cpp
    Expression ofOperation(Op const& e);
    Expression ofExtreme(Op const& e, op::Id firstWins);
    Expression selectByComparison(Expression const& comparison, Expression const& a, Expression const& b);
    Expression ofAbs(Op const& e);
    Expression ofRounding(Op const& e);
    Expression ofMod(Expression const& x, Expression const& y);
    Expression ofRem(Expression const& x, Expression const& y);
    Expression ofSign(Op const& e);

    // Modes and candidates: ExpressionVisitor.cpp
    Expression discretize(Expression const& e) { return discretize(e, std::nullopt); }
    Expression discretize(Expression const& e, OptionalOrigin const& ownOrigin);
    Expression makeMode(Expression const& e);
    bool generateZc(Expression const& condition, OptionalOrigin const& ownOrigin = {});
    void recordZc(ZcData const& candidate, OptionalOrigin const& ownOrigin = {});
    OptionalOrigin const& currentOrigin();
    bool isContinuous(Expression const& e) const { return mVariabilities(e) == Variability::Continuous; }

    ValueMap const& mValues;
    bool mIgnoreNoEvent;
    SecondaryVariableFactory mModeFactory;
    SecondaryVariableFactory mIntermediateFactory;
    ExpressionType mTypes;
    ExpressionVariability mVariabilities;
    CompositeGenerator mGenerator;
    ZcMaps mMaps;

    TagStripper mModeForm{TagKind::Origin};
    TagStripper mConditionForm{Kind::Tag};
    TagStripper mCandidateForm{only(Kind::Tag).without(TagKind::NoImplicitAsserts)};
    // A mode's number is its place among the values of the factory.
    HashMap<Expression, std::size_t> mModeCache;
    std::vector<OriginSet> mModeOrigins; // by number
    PositionMemo<Walked> mIntermediateCache;

    ZcMap mFound; // in the branch, the definition or the system being walked
    CurrentOrigin mOrigin;

    NodeSet mMet;
    bool mIsRepeating = false;
    NodeMap<Walked> mUnderAnyOrigin;
    NodeMap<std::map<OptionalOrigin, Walked>> mUnderOneOrigin;
};

} // namespace mf::core::zero_crossings
