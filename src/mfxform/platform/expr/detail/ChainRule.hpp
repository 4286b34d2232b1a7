/*
 * Declares the object that differentiates expressions with respect to one fixed set of variables.
 * gradient() is the entry and calls itself through the private members, one for each form of
 * derivative rule. The memos live as long as the object, so further expressions given to the same
 * object reuse earlier results.
 */
#pragma once

// The engine of Differentiate. Not for callers.

#include "mfxform/platform/expr/Differentiate.hpp"
#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/expr/SimplifyExpression.hpp"
#include "mfxform/platform/expr/detail/DerivativeRules.hpp"
#include "mfxform/platform/expr/detail/Gradient.hpp"

namespace mf::core::detail {

/// Forward differentiation by all selected variables at once, element by element. The rows of a tuple
/// are those of its parts, one after the other.
class ChainRule {
public:
    ChainRule(VarSet variables, ExpressionType types, Differentiate::Intermediates intermediates)
        : variables(std::move(variables)), types(std::move(types)), intermediates(std::move(intermediates))
    {
    }

    Gradient gradient(Expression const& e);

    // These stay const because the memoized gradients depend on them; a change would leave stale
    // results behind.
    VarSet const variables;
    ExpressionType const types;
    Differentiate::Intermediates const intermediates;
    // Must be declared after `types`, since it is initialized from that member and members are
    // initialized in the order of declaration.
    SimplifyExpression const simplify{types};

private:
    class Elements;

    Gradient apply(DerivativeRule const& rule, Expression const& e);

    Gradient ofVariable(Expression const& e);
    Gradient ofIntermediate(Expression const& definition);
    Gradient ofWeighted(Expression const& e);
    Gradient ofChoice(Expression const& e);
    Gradient ofLinear(Expression const& e);
    Gradient ofIndexing(Expression const& e, Gradient const& base) const;
    Gradient ofVariableIndexing(Expression const& e, Gradient const& base) const;
    Gradient ofConcatenation(Concatenate const& e);
    Gradient ofMatrixProduct(Expression const& left, Expression const& right);
    Gradient ofOpaque(Expression const& e);

    std::size_t elementCount(Expression const& e) const;
    Gradient::Term term(Slope const& slope, Gradient gradient) const;
    Gradient stacked(std::span<Expression const> parts);
    std::optional<Constant> constantValue(Expression const& e) const;

    NodeMemo<Gradient> mOfNodes;
    DefinitionMemo<Gradient> mOfIntermediates;
    // Identity gradients of array variables, by position in `variables`.
    HashMap<std::size_t, Gradient> mOfArrayVariables;
};

} // namespace mf::core::detail
