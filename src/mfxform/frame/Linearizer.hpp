#pragma once

#include "mfxform/platform/expr/JacobianBuilder.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core {

/// All that numeric Jacobians take: a factory, a differentiator, builders and an evaluator.
///
///     Linearizer linear(system, values, "partial", {states, inputs}, types);
///     JacobianBuilder rows = linear.builder();
///     for (Equation const& equation : system.equations())
///         rows.row(equation.expression());
///     SparseMatrix const A = rows.evaluate(linear.evaluator(), states);
///
/// Its services see the factory's values as they are made. They must not outlive it.
class Linearizer {
public:
    /// Works on `values`, the system's own or a transform's working map. New values are named after
    /// `base`, clear of those and of the system's observables. `types` gives the provider and the types
    /// of the values of subsystems. It differentiates by the variables of all the lists.
    Linearizer(System const& system, ValueMap values, std::string_view base,
               std::initializer_list<std::span<Var const>> variables, ExpressionType const& types);

    Linearizer(Linearizer const&) = delete;
    Linearizer& operator=(Linearizer const&) = delete;

    /// A new builder without rows. All builders share the derivatives of intermediates.
    JacobianBuilder builder() const { return JacobianBuilder(mDifferentiate); }

    ExpressionType const& types() const { return mDifferentiate.expressionType(); }

    /// The constant evaluator: the entry function for Jacobians that are known to be constant.
    ExpressionEvaluator const& evaluator() const { return mEvaluator; }

    /// The Jacobian with the numbers of its constant blocks, and with ones that mark the structure of
    /// the others.
    math::core::SparseMatrix constantsOrOnes(JacobianBuilder const& rows, Vars const& variables) const;

    /// The values that it was given, and then those that it has made.
    ValueMap values() const { return mFactory.incorporateCopy(mValues); }

private:
    ValueMap mValues;
    SecondaryVariableFactory mFactory;
    Differentiate mDifferentiate;
    ExpressionVariability mVariabilities;
    ExpressionEvaluator mEvaluator;
};

} // namespace mf::core
