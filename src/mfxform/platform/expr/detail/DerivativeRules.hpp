#pragma once

// The calculus, stated once: how the derivative of each node follows from those of its operands.
// LowerTimeDerivative applies it to expressions, and ChainRule to sparse gradients. Not for callers.

#include "mfxform/platform/expr/ExpressionType.hpp"

namespace mf::core::detail {

struct DerivativeRule {
    enum class Form {
        /// Time, a reference or a Dot.
        Variable,
        /// Constant, at least piecewise.
        Flat,
        /// The sum of each operand's derivative times its `slope`.
        Weighted,
        /// A conditional: the same choice between the derivatives of its branches.
        Choice,
        /// It moves, copies or adds up the elements of its `linear_operands`, and so their derivatives.
        Linear,
        /// The product rule, in the order of the two matrices.
        MatrixProduct,
        /// The derivative is that of `equivalent`, which has the same elements.
        Equivalent,
        /// There is no rule.
        Opaque,
    };

    Form form;
    Expression equivalent = {};
};

DerivativeRule derivative_rule(Expression const& e, ExpressionType const& types);

/// The operands, from the first, in which a node of the form Linear is linear.
std::span<Expression const> linear_operands(Expression const& e);

/// What an operand's derivative d adds to that of a node: factor * d / divisor, element by element.
struct Slope {
    std::optional<Expression> factor = {};
    std::optional<Expression> divisor = {};
    bool isNegative = false;
    /// The node has one element, and gets the sum over those of the operand.
    bool isSummed = false;
};

/// For a node of the form Weighted. Ask only about operands whose derivative is not zero: a call may
/// have no slope for some arguments, and then its `fallback_rule` holds in place of all slopes.
std::optional<Slope> slope(Expression const& e, std::size_t operand, ExpressionType const& types);

/// Equivalent or Opaque.
DerivativeRule fallback_rule(Expression const& call);

} // namespace mf::core::detail
