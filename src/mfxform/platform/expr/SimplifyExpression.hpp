#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"

namespace mf::core {

/// Folds what literals decide. Value, type and shape stay, and a second run changes nothing.
///
/// It folds operators and array nodes over literals, a conditional on a literal, products with a
/// zero and 0/c; it drops zero summands and unit factors. In a product of a constant array and a
/// concatenated vector, the parts that meet only zeros become zero. Tags stay, unless what they mark
/// is folded into its parent, and are looked through; references are not followed, and no assert is
/// multiplied away. A Conditional never becomes arithmetic, b != b is left for the NaN test that it
/// is, and a Join on top stays a Join. What would fail a domain or index check is left for the
/// evaluator to report.
///
/// Keep one for a whole system: its memo, which copies share, spans all calls.
class SimplifyExpression {
public:
    explicit SimplifyExpression(ExpressionType types = {});

    ExpressionType const& expressionType() const;
    void expressionType(ExpressionType types);

    Expression operator()(Expression const& e) const;

private:
    class State;

    std::shared_ptr<State> mState;
};

/// Drops + 0 and * 1 wherever the type and shape stay the same without them, and does nothing else.
class RemoveNeutrals {
public:
    explicit RemoveNeutrals(ExpressionType types = {});

    void expressionType(ExpressionType types);

    Expression operator()(Expression const& e) const;

private:
    class State;

    std::shared_ptr<State> mState;
};

} // namespace mf::core
