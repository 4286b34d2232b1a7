#pragma once

// The stages of Irhc. Each gives nothing where the system is to stay as it is.

#include "mfxform/frame/AffineSplit.hpp"
#include "mfxform/frame/Linearizer.hpp"
#include "mfxform/frame/VariableNumbering.hpp"

namespace mf::core::irhc {

using math::core::SparseMatrix;

/// The summands of one equation, by kind. All coefficients are constant.
struct SplitEquation {
    std::optional<Expression> derivatives;
    std::optional<Expression> variables; ///< the terms in continuous variables and inputs
    std::optional<Expression> constant;
    std::optional<Expression> sinusoids; ///< only with dcfix
    std::optional<Expression> integral;  ///< of the sinusoids, if it is known
    /// It has other summands too, or a Dot for which the mass matrix has no column.
    bool hasRemainder = false;

    bool isDifferential() const { return derivatives.has_value(); }
    bool isRewritable() const { return !hasRemainder && (!sinusoids || integral); }
};

/// A system whose differential equations have as many elements as its states.
struct LinearForm {
    System system;
    ExpressionType types;
    /// The system's values, and the pieces of its intermediates to which the summands refer.
    ValueMap values;
    std::vector<SplitEquation> equations;
    /// The continuous variables whose Dot occurs.
    VariableNumbering states;
    /// The states, the other continuous variables, the values of subsystems, the inputs.
    VariableNumbering variables;
};

std::optional<LinearForm> linear_form(System const& system, ExpressionType const& types, bool extend,
                                      bool dcfix);

/// Some of the equations as matrices, with a row for each of their elements:
/// mass * dot(states) + coefficients * variables + constants, apart from sinusoids and remainders.
class Rows {
public:
    using Test = FunctionRef<bool(SplitEquation const&)>;

    /// `base` names the values that differentiation makes. The form must outlive the rows.
    Rows(LinearForm const& form, std::string_view base, Test isChosen);

    /// The mass matrix has no columns unless a differential equation is chosen.
    SparseMatrix mass() const { return mBuilder.evaluate(mEvaluator, mDerivatives); }
    SparseMatrix coefficients() const { return mBuilder.evaluate(mEvaluator, mVariables); }
    SparseMatrix constants() const { return mBuilder.evaluateConstant(mEvaluator); }

    /// Whether a combination of the rows has weight on one that is not rewritable.
    bool needsUnrewritable(SparseMatrix::Column weights) const;

    /// For each row, its element of an expression that `partOf` gives for its equation.
    OptionalExpressions elements(FunctionRef<std::optional<Expression>(SplitEquation const&)> partOf) const;

private:
    struct Row {
        SplitEquation const* equation;
        std::size_t position; ///< among its elements
    };

    Vars mDerivatives;
    Vars mVariables;
    Linearizer mLinearizer;
    JacobianBuilder mBuilder;
    ExpressionEvaluator mEvaluator;
    std::vector<Row> mRows;
};

/// Independent linear relations among the states, one in each row.
struct HiddenConstraints {
    SparseMatrix onStates;
    /// A flag for each element of the states. As many are clear as there are constraints.
    math::core::Flags staysDifferential;

    /// With dcfix, onStates * states + weights * integrals is zero. Without, onStates * states is constant.
    struct Sources {
        SparseMatrix weights;
        OptionalExpressions integrals;
    };
    std::optional<Sources> sources;
};

std::optional<HiddenConstraints> hidden_constraints(LinearForm const& form, bool dcfix);

/// What a class hands up about the interface variables that were split.
struct IrhcSubsystemData {
    /// Each of them, in terms of its two parts.
    qvf::SequenceMap<ValuePath, Expression> interfaceReplacements;
    /// The types of the parts, which the input bundle does not know.
    qvf::SequenceMap<ValuePath, Type> interfaceVariableTypes;
};

/// The system's values and observables once the chosen elements have become algebraic.
struct Demotion {
    ValueMap values;
    ObservableMap observables;
    IrhcSubsystemData data;
    /// The states of which every element stays differential.
    HashSet<GeneralValuePath> untouched;
    /// The "diff" part of each state that was split.
    HashMap<GeneralValuePath, ValuePath> differentialParts;
};

Demotion demote_states(LinearForm const& form, math::core::Flags const& staysDifferential);

/// The equations that stay, then the explicit ones, then one for each constraint.
std::optional<Vector<Equation>>
explicit_equations(LinearForm const& form, HiddenConstraints const& constraints, Demotion const& demotion);

/// The new system. Nothing if it would still need the Dot of a state that was split.
std::optional<System> assemble(System const& input, Demotion const& demotion, Vector<Equation> equations);

} // namespace mf::core::irhc
