#pragma once

#include "mfxform/platform/expr/ExpressionEvaluator.hpp"
#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/system/SystemExtractor.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core::irhc {

/// Integrates over time what is linear in sines and cosines, with no constant of integration.
/// Intermediates are inlined, except within the arguments. Keep one for a whole system.
class SinusoidIntegrator {
public:
    /// Works on `values`, which are the system's own and more.
    SinusoidIntegrator(System const& system, ValueMap values, ExpressionType const& types);

    SinusoidIntegrator(SinusoidIntegrator const&) = delete;
    SinusoidIntegrator& operator=(SinusoidIntegrator const&) = delete;

    /// Nothing unless each argument is k * time plus a constant, where k is one number other than 0.
    std::optional<Expression> operator()(Expression const& e);

private:
    std::optional<Expression> integrateTerm(Expression const& sinusoid) const;
    std::optional<Expression> integrateOperands(Expression const& e);
    std::optional<double> frequencyOf(Expression const& phase) const;

    ValueMap mValues;
    SecondaryVariableFactory mPieces;
    ExtractAffineTerm mSplitByTime;
    ExpressionEvaluator mAtUnitTime;
    NodeMemo<std::optional<Expression>> mNodes;
    DefinitionMemo<std::optional<Expression>> mDefinitions;
};

} // namespace mf::core::irhc
