#pragma once

#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"

namespace mf::core::freqtime {

/// Rewrites the equations of one system. Each integral becomes the period times its integrand, as that
/// stands. In the frequency domain the time inside sines and cosines becomes the clock.
///
/// To that end an intermediate that depends on the time gets two copies from the factory, for use outside
/// and inside a sinusoid. The time domain keeps the original.
class FreqTimeRewriteVisitor {
public:
    FreqTimeRewriteVisitor(System const& system, SecondaryVariableFactory& factory, Expression clock,
                           double period);

    struct Result {
        Expression expression;
        /// There was an integral in it, or in an intermediate that was copied for it.
        bool integSeen;
    };

    Result operator()(Expression const& equation, bool isTimeDomain);

    /// Whether an integrand that has been met names the value.
    bool isIntegrandValue(ValuePath const& path) const { return mIntegrandValues.contains(path); }

private:
    struct Copies {
        Expression plain;
        Expression clocked;
    };

    Expression averaged(Expression const& integral);
    Expression inFrequencyDomain(Expression const& e, bool inSinusoid);
    Copies split(Expression const& definition);

    ValueMap mValues;
    SecondaryVariableFactory& mFactory;
    Expression mClock;
    double mPeriod;
    ExpressionPredicate mDependsOnTime;
    bool mIntegSeen = false;
    HashSet<ValuePath> mIntegrandValues;
    DefinitionMemo<Copies> mCopies;
    Walker mIntegrands;
    Rewriter mTimeDomain;
    Rewriter mOutsideSinusoids;
    Rewriter mInsideSinusoids;
};

} // namespace mf::core::freqtime
