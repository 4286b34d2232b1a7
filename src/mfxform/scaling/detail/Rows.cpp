#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/scaling/detail/IrhcStages.hpp"

#include <algorithm>

namespace mf::core::irhc {
namespace {

Expression linear_part(SplitEquation const& equation, Type const& type)
{
    if (equation.derivatives && equation.variables)
        return *equation.derivatives + *equation.variables;
    if (equation.derivatives || equation.variables)
        return equation.derivatives ? *equation.derivatives : *equation.variables;
    return make_constant(type);
}

} // namespace

Rows::Rows(LinearForm const& form, std::string_view base, Test isChosen)
    : mDerivatives(form.states.vars(1)),
      mVariables(form.variables.vars()),
      mLinearizer(form.system, form.values, base, {mDerivatives, mVariables}, form.types),
      mBuilder(mLinearizer.builder())
{
    for (std::size_t i = 0; i < form.equations.size(); ++i) {
        SplitEquation const& equation = form.equations[i];
        if (!isChosen(equation))
            continue;
        Type const type = mLinearizer.types()(form.system.equations()[i].expression());
        mBuilder.row(linear_part(equation, type), equation.constant);
        for (std::size_t k = 0; k < type.numElements(); ++k)
            mRows.push_back({&equation, type.isArray() ? std::optional(k) : std::nullopt});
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
        elements.push_back(part && position ? scalar_index_of(*part, *position) : part);
    }
    return elements;
}

} // namespace mf::core::irhc
