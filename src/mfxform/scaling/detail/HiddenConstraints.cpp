// Finds the combinations of equations that constrain the states alone.

#include "mfxform/scaling/detail/IrhcStages.hpp"

#include <algorithm>

namespace mf::core::irhc {
namespace {

/// A column of weights for each combination of the rows in which they cancel.
SparseMatrix cancelling_combinations(SparseMatrix const& rows)
{
    SparseMatrix const dependencies = rows.transpose().depcols();
    return dependencies.submatrix(std::nullopt, dependencies.nonzeroCols());
}

/// Combinations of algebraic equations in which all but the states cancels.
HiddenConstraints algebraic_constraints(LinearForm const& form)
{
    Rows const rows(form, "localDAB", [](SplitEquation const& equation) {
        return !equation.isDifferential() && !equation.hasRemainder && equation.variables;
    });
    SparseMatrix const all = rows.coefficients();
    SparseMatrix const ofStates = all.section(0, all.m(), 0, form.states.scalarCount());
    SparseMatrix const ofOthers = all.section(0, all.m(), form.states.scalarCount(), all.n());

    SparseMatrix const left = ofStates.transpose() * cancelling_combinations(ofOthers);
    return {left.submatrix(std::nullopt, left.nonzeroCols()).transpose(), {}, {}};
}

/// Combinations of any equations that leave only derivatives and sinusoids, integrated.
std::optional<HiddenConstraints> integrated_constraints(LinearForm const& form)
{
    Rows const rows(form, "localDAB", [](SplitEquation const& equation) { return !equation.hasRemainder; });
    SparseMatrix const weights = cancelling_combinations(rows.coefficients());
    // A constant would integrate to a ramp, and there would be no steady state.
    if (!(rows.constants().transpose() * weights).isZero())
        return std::nullopt;

    SparseMatrix const left = rows.mass().transpose() * weights;
    math::core::Flags isUsable = left.nonzeroCols();
    for (std::size_t j = 0; j < weights.n(); ++j)
        if (rows.needsUnrewritable(weights.column(j)))
            isUsable[j] = false;

    HiddenConstraints::Sources sources{
        weights.submatrix(std::nullopt, isUsable).transpose(),
        rows.elements([](SplitEquation const& equation) { return equation.integral; })};
    return HiddenConstraints{left.submatrix(std::nullopt, isUsable).transpose(), {}, std::move(sources)};
}

} // namespace

std::optional<HiddenConstraints> hidden_constraints(LinearForm const& form, bool dcfix)
{
    auto constraints = dcfix ? integrated_constraints(form) : algebraic_constraints(form);
    if (!constraints || constraints->onStates.m() == 0)
        return std::nullopt;

    // The leftmost independent columns become algebraic, so that the choice follows the model's order.
    constraints->staysDifferential = constraints->onStates.depcolFlags();
    auto const rank = static_cast<std::size_t>(std::ranges::count(constraints->staysDifferential, 0));
    return rank == constraints->onStates.m() ? std::move(constraints) : std::nullopt;
}

} // namespace mf::core::irhc
