#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/expr/ExpressionVariability.hpp"

namespace mf::core {

/// Replaces each Der by the total time derivative of its operand, written in Dots.
///
/// A reference gives its Dot, that to an intermediate too, and a Dot the next higher one. Time gives 1.
/// Whatever is logical or less than continuous gives a real zero of its shape. Conditions, indices and
/// tags stay as they are; abs, max, min, mod and rem go by branch; a call uses its function's partial
/// derivatives, else its body. An expression without a Der comes back as the same node.
///
/// Results share their sub-expressions, also between calls. Copies share their memo until a setter is
/// called.
class LowerTimeDerivative {
public:
    /// The operand has no derivative that can be written down: an integral, a delay, a transfer
    /// function, a Last, or an external call without partial derivatives.
    struct InvalidOperand : qvf::Cloneable<InvalidOperand, qvf::MessageException> {
        explicit InvalidOperand(Expression const& operand);
    };

    LowerTimeDerivative() : LowerTimeDerivative({}, {}) {}
    LowerTimeDerivative(ExpressionType types, ExpressionVariability variabilities);

    Expression operator()(Expression const& e) const;
    static KindSet handled() { return Kind::Der; }

    ExpressionType const& typeChecker() const;
    void typeChecker(ExpressionType types);

    ExpressionVariability const& variabilityChecker() const;
    void variabilityChecker(ExpressionVariability variabilities);

private:
    class State;

    std::shared_ptr<State> mState;
};

} // namespace mf::core
