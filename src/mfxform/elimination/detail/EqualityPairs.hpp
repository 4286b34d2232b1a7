#pragma once

#include "mfxform/platform/expr/Differentiate.hpp"
#include "mfxform/platform/expr/ExtractAffineTerm.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core::elimination {

using Vertex = std::size_t;

/// Numbers all that an alias can tie together: the constant one, the time, the inputs and then the
/// continuous variables, both in the order of the value map.
class VariableIndex {
public:
    static constexpr Vertex one = 0;
    static constexpr Vertex time = 1;
    static constexpr Vertex firstInput = 2;

    explicit VariableIndex(ValueMap const& values);

    std::size_t size() const { return firstInput + mValues.size(); }
    Vertex firstContinuous() const { return mFirstContinuous; }

    /// Of an input or a continuous variable.
    ValuePath const& path(Vertex vertex) const { return mValues.nth(vertex - firstInput).first; }
    Value const& value(Vertex vertex) const { return mValues.nth(vertex - firstInput).second; }

    bool is_pair_variable(Expression const& e) const;
    Vertex vertex_of(Var const& var) const;
    VarSet vars() const;

private:
    ValueMap mValues;
    Vertex mFirstContinuous;
};

/// States a * x[i] = b * x[j], for two different vertices. Only the vertex `one` can have a zero beside it.
struct EqualityPair {
    double a;
    Vertex i;
    double b;
    Vertex j;
};

/// Recognises the aliases among the equations of one system: k*x + c, and k*x + l*y. The coefficients must
/// be constant, finite, and the same for all elements.
class EqualityPairGeneralData {
public:
    /// The index must outlive this object.
    EqualityPairGeneralData(VariableIndex const& index, ExpressionType const& types,
                            ExpressionVariability const& variability, ExpressionEvaluator const& evaluator);

    std::optional<EqualityPair> equality_pair(Expression const& residual) const;

private:
    std::optional<double> factorOf(SparseDerivative const& derivative, Expression const& residual) const;

    VariableIndex const& mIndex;
    ExpressionType mTypes;
    ExtractAffineTerm mSplit;
    Differentiate mDifferentiate;
    ExpressionEvaluator mEvaluator;
};

} // namespace mf::core::elimination
