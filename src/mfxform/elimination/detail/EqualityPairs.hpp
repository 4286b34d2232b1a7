#pragma once

#include "mfxform/elimination/detail/PlainSums.hpp"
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

    ValueMap const& values() const { return mValues; }
    std::size_t size() const { return firstInput + mPositions.size(); }
    Vertex firstContinuous() const { return mFirstContinuous; }

    /// Of an input or a continuous variable.
    std::size_t position(Vertex vertex) const { return mPositions[vertex - firstInput]; }
    ValuePath const& path(Vertex vertex) const { return mValues.nth(position(vertex)).first; }
    Value const& value(Vertex vertex) const { return mValues.nth(position(vertex)).second; }

    bool is_pair_variable(Expression const& e) const;
    Vertex vertex_of(Var const& var) const;
    Vertex vertex_of(PlainSum::Term const& term) const { return mVertexAt[term.variable]; }
    VarSet vars() const;

private:
    void addAll(ValueKind kind);

    ValueMap mValues;
    std::vector<std::size_t> mPositions;
    std::vector<Vertex> mVertexAt; // by position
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

    std::optional<EqualityPair> equality_pair(Expression const& residual);

private:
    std::optional<EqualityPair> pairOf(PlainSum const& sum) const;
    std::optional<EqualityPair> pairOf(Expression const& residual);
    std::optional<double> factorOf(SparseDerivative const& derivative, Expression const& residual) const;

    VariableIndex const& mIndex;
    ExpressionType mTypes;
    PlainSumReader mReadPlain;
    ExtractAffineTerm mSplit;
    Differentiate mDifferentiate;
    ExpressionEvaluator mEvaluator;
};

} // namespace mf::core::elimination
