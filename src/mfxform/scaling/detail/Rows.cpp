/*
 * Turns the chosen equations of a LinearForm into matrix rows. The constructor feeds the linear
 * part and the constant of each equation to the builder and notes which equation and element each
 * row came from. The matrices are evaluated on demand, while the other queries use those notes to
 * lead from a row back to its equation.
 */
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/scaling/detail/IrhcStages.hpp"

#include <algorithm>

namespace mf::core::irhc {
namespace {

std::optional<Expression> linear_part(SplitEquation const& equation)
{
    if (equation.derivatives && equation.variables)
        return *equation.derivatives + *equation.variables;
    return equation.derivatives ? equation.derivatives : equation.variables;
}

/// Most systems get no further than their algebraic rows, which need none.
Vars derivatives_for(LinearForm const& form, Rows::Test isChosen)
{
    auto const needsThem = [&](SplitEquation const& e) { return e.isDifferential() && isChosen(e); };
    return std::ranges::any_of(form.equations, needsThem) ? form.states.vars(1) : Vars();
}

} // namespace

// The members depend on their order: the linearizer takes both sets of variables, and the builder
// comes from the linearizer.
Rows::Rows(LinearForm const& form, std::string_view base, Test isChosen)
    : mDerivatives(derivatives_for(form, isChosen)),
      mVariables(form.variables.vars()),
      mLinearizer(form.system, form.values, base, {mDerivatives, mVariables}, form.types),
      mBuilder(mLinearizer.builder())
{
    for (std::size_t i = 0; i < form.equations.size(); ++i) {
        SplitEquation const& equation = form.equations[i];
        if (!isChosen(equation))
            continue;
        std::optional<Expression> linear = linear_part(equation);
        // An equation with only a constant or sinusoids still needs its rows, so a constant of its
        // type takes the place of the linear part.
        if (!linear)
            linear = make_constant(form.types(form.system.equations()[i].expression()));
        // An equation of 3 elements that starts at row 4 fills rows 4 to 6, with positions 0 to 2.
        std::size_t const first = mBuilder.row(*linear, equation.constant);
        for (std::size_t row = first; row < mBuilder.rowCount(); ++row)
            mRows.push_back({&equation, row - first});
    }
    mEvaluator = constant_evaluator(mLinearizer.values(), form.system.notes(), defaultWarningHandleFcn(),
                                    lang::core::default_resolver);
}

bool Rows::needsUnrewritable(SparseMatrix::Column weights) const
{
    return std::ranges::any_of(weights.rows, [&](int row) { return !mRows[row].equation->isRewritable(); });
}

OptionalExpressions Rows::elements(FunctionRef<std::optional<Expression>(SplitEquation const&)> partOf) const
{
    OptionalExpressions elements;
    elements.reserve(mRows.size());
    for (auto const& [equation, position] : mRows) {
        std::optional<Expression> const part = partOf(*equation);
        bool const isArray = part && mLinearizer.types()(*part).isArray();
        // A scalar part serves as it is. A missing one leaves an empty entry, so that the indices
        // still match the rows.
        elements.push_back(isArray ? scalar_index_of(*part, position) : part);
    }
    return elements;
}

} // namespace mf::core::irhc
