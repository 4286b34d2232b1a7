#pragma once

#include "mfxform/platform/expr/ExpressionEvaluator.hpp"
#include "mfxform/platform/expr/ExpressionVariability.hpp"
#include "mfxform/platform/expr/Var.hpp"
#include "mfxform/platform/math/SparseMatrix.hpp"

namespace mf::core {

namespace detail {
class ChainRule;
}

/// Gives the numbers of an array of partial derivatives. An ExpressionEvaluator is one.
using EntryFcn = FunctionRef<Constant(Expression const&)>;

/// The derivative of one expression by one variable, as a matrix with a row for each element of the
/// expression and a column for each of the variable. What it does not list is zero.
struct SparseDerivative {
    struct Entry {
        std::size_t row;
        std::size_t column;
        Expression value; ///< a real scalar
    };

    Var var;
    /// Where `var` lies among the differentiator's variables, which spares the caller a look-up.
    std::size_t position;
    std::size_t rows;
    std::size_t columns;
    std::vector<Entry> entries; ///< column by column, each place once

    /// Whether every entry is a plain number.
    bool isLiteral() const;

    /// The values of the entries as one column: to ask for their variability, say.
    Expression values() const;

    /// The number of each entry. Unless all are literals, `entryFcn` is asked for `values()`.
    void forEachNumber(EntryFcn entryFcn, FunctionRef<void(Entry const&, double)> take) const;

    /// The numbers, without those that are exactly 0.
    math::core::SparseMatrix evaluate(EntryFcn entryFcn) const;
};

/// Partial derivatives by a set of variables; `system_differentiator` makes one that also chains
/// through a system's intermediates.
///
/// Each value, each of its Dots, and Time are independent. A result has an entry for each selected
/// variable on which the expression depends, also where the derivative cancels to zero, in the order
/// of the selected set. Its cost follows the variables that occur, not that set. The derivative of an
/// affine expression with constant coefficients is constant.
///
/// Nothing that a valid model holds is refused. Conditions, indices, roundings and the values that are
/// not selected give zero; abs, max, min, mod and rem go by branch; a call uses its function's partial
/// derivatives, else its body. What cannot be differentiated gives a placeholder that is not constant
/// and evaluates to NaN.
///
/// Copies share their memo until a setter is called, which costs O(1).
class Differentiate {
public:
    using Derivatives = qvf::SequenceMap<Var, Expression>;

    /// How to look through the values that stand for expressions.
    struct Intermediates {
        /// Nothing for any other value.
        std::function<std::optional<Expression>(ValuePath const&)> definition;
        /// Gives a name to a derivative of a definition.
        std::function<ValuePath(Expression const&)> define;
        /// These two find constant indices and matrices, whose zeros then cost nothing.
        ExpressionVariability variabilities;
        ExpressionEvaluator constants;
    };

    Differentiate();

    /// By a scalar, a derivative is real and has the expression's shape. By an array, it has the
    /// expression's extents (1x1 for a scalar) and then the variable's, both padded with 1s to one
    /// rank. That makes n*n numbers of an n-vector once it is evaluated: prefer `sparse` for arrays.
    Derivatives operator()(Expression const& e) const;

    /// The same derivatives, at a cost that follows the elements which can differ from zero.
    std::vector<SparseDerivative> sparse(Expression const& e) const;

    /// Simplifies each derivative, and removes none.
    void simplifyDerivatives(Derivatives& derivatives) const;

    VarSet const& vars() const;
    void vars(VarSet selected);
    void var(Var const& selected) { vars({selected}); }

    ExpressionType const& expressionType() const;
    void expressionType(ExpressionType types);

    void intermediates(Intermediates intermediates);

private:
    std::shared_ptr<detail::ChainRule> mChainRule;
};

} // namespace mf::core
