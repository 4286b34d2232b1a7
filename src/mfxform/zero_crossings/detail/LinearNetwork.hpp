#pragma once

#include "mfxform/frame/AffineSplit.hpp"
#include "mfxform/frame/Linearizer.hpp"
#include "mfxform/frame/VariableNumbering.hpp"
#include "mfxform/platform/units/Units.hpp"

namespace mf::core::zero_crossings {

using math::core::SparseMatrix;

/// A system as Regularization reads it: linear forms in its variables, its inputs and time.
class LinearNetwork {
public:
    /// Both must outlive the network.
    LinearNetwork(System const& system, ExpressionType const& types);

    System const& system() const { return mSystem; }
    ExpressionType const& types() const { return mTypes; }

    /// The system's values, and the pieces of intermediates that the splits have made.
    ValueMap const& values() const { return mValues; }

    /// The continuous values, and then the values of subsystems. Those and interface variables are fixed.
    VariableNumbering const& variables() const { return mVariables; }

    /// Splits off what is linear in Dots.
    AffineParts splitDots(OptionalExpressions const& expressions);

    /// Splits off what is linear in variables, inputs and time, with coefficients of at most this
    /// variability.
    AffineParts splitLinear(OptionalExpressions const& expressions,
                            Variability coefficients = Variability::Constant);

    /// It knows the pieces made so far.
    Linearizer linearizer(std::string_view base) const;

    /// Rows as numbers: the columns are the variables, the inputs, time and the constant.
    SparseMatrix linearForms(Linearizer const& linear, JacobianBuilder const& rows) const;

    /// The first rows of such a matrix as expressions. None of them may be empty.
    Expressions rowExpressions(SparseMatrix const& forms, std::size_t count) const;

private:
    System const& mSystem;
    ExpressionType const& mTypes;
    ValueMap mValues;
    VariableNumbering mVariables;
    VariableNumbering mInputs;
    Vars mColumns;
};

bool is_branch_observable(ObservableMap::value_type const& observable);

/// For each direction of the candidates that `jacobian` leaves open and that moves a branch observable,
/// the linear form that is zero where the sum of their squares is least. Throws NonlinearBranchObservable.
SparseMatrix observableRows(LinearNetwork& network, Vars const& candidates, SparseMatrix const& jacobian,
                            unit_manager::Context const& units);

} // namespace mf::core::zero_crossings
