/*
 * Numbers the continuous variables and the equations of a system as columns and rows, and notes
 * which variables occur with a derivative. A layout is filled variables first and then equation by
 * equation, since finding derivatives looks variables up in it. BlockOrder uses the finished
 * layout to cut chosen equations and variables out of a sparsity pattern, has the piece permuted
 * into blocks, and translates the result back to the numbering of the whole.
 */
#include "mfxform/dm/detail/EquationData.hpp"

#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"

#include <algorithm>

namespace mf::core::dm_common {
namespace {

/// Finds the intermediates in whose own definition a Dot stands.
UsedValues search_for_rates(System const& system)
{
    auto const isRate = [&system](GeneralValuePath const& path) {
        Expression const* definition =
            path.isLocal() ? intermediate_definition(system.values(), path.local()) : nullptr;
        return definition && definition->contains(Kind::Dot);
    };
    return UsedValues(intermediate_propagator(system), isRate).withShortcuts();
}

// Gathers the derivatives written in the residual itself and those in the definitions of
// intermediates that it reaches. A variable found by several routes is listed once, in ascending
// order.
Indices derivativePaths(Expression const& residual, ValueMap const& values, UsedValues const& rates,
                        MatrixLayout const& layout)
{
    Indices variables;
    auto const note = [&](Expression const& dot) { variables.push_back(layout.variableOf(used_path(dot))); };
    for_each_node(residual, Kind::Dot, note);
    for (GeneralValuePath const& rate : rates(residual))
        for_each_node(*intermediate_definition(values, rate.local()), Kind::Dot, note);
    std::ranges::sort(variables);
    variables.erase(std::unique(variables.begin(), variables.end()), variables.end());
    return variables;
}

/// Turns positions among the chosen rows or columns into positions among all.
void to_full_numbering(Indices& order, math::core::Flags const& chosen)
{
    Indices positions;
    for (std::size_t i = 0; i < chosen.size(); ++i)
        if (chosen[i])
            positions.push_back(i);
    for (std::size_t& position : order)
        position = positions[position];
}

} // namespace

std::size_t MatrixLayout::variableOf(GeneralValuePath const& path) const
{
    VariableBlock const* block = variables.find(path.local());
    if (!block)
        qvf::throw_missing_key();
    // The index is the distance from the first block, which relies on find() returning a pointer
    // into the array that blocks() exposes.
    return static_cast<std::size_t>(block - variables.blocks().data());
}

UsedValues variable_search(UsedValues::Propagator propagator, ValueLookup values)
{
    return UsedValues(std::move(propagator), system_selector<true, Continuous>(std::move(values)))
        .withShortcuts();
}

MatrixLayout makeEquationData(System const& system, ExpressionType const& types, bool algebraicOnly)
{
    return makeEquationData(system, types, algebraicOnly, [](MatrixLayout const&, std::size_t) {});
}

MatrixLayout makeEquationData(System const& system, ExpressionType const& types, bool algebraicOnly,
                              FunctionRef<void(MatrixLayout const&, std::size_t)> visit)
{
    MatrixLayout layout;
    layout.variables.reserve(continuous_count(system.values()));
    for (auto const& [path, value] : system.values())
        if (value.is<Continuous>())
            layout.variables.add(path, types);
    layout.isDifferential.resize(layout.variableCount());
    // Fresh memory costs a page fault per page, and growing by doubling touches twice as much.
    layout.equations.reserve(system.equations().size());
    layout.rowEquation.reserve(system.equations().size());

    ExpressionPredicate const holdsDot = holding(Kind::Dot, system);
    UsedValues const rates = search_for_rates(system);
    for (Equation const& equation : system.equations()) {
        read_ahead(system, equation);
        Indices derivatives = holdsDot(equation.expression())
                                  ? derivativePaths(equation.expression(), system.values(), rates, layout)
                                  : Indices();
        for (std::size_t const variable : derivatives)
            layout.isDifferential[variable] = true;
        std::size_t const offset = layout.rowEquation.size();
        // A differential equation without rows still gets its entry in the equations, so equation
        // numbers match those of the system.
        std::size_t const size =
            algebraicOnly && !derivatives.empty() ? 0 : types(equation.expression()).numElements();
        // The current equation is not yet appended, so the count so far is its index. Sizes 2, 0
        // and 1 give offsets 0, 2 and 2 and a rowEquation of {0, 0, 2}.
        layout.rowEquation.resize(offset + size, layout.equations.size());
        layout.equations.push_back({offset, size, std::move(derivatives)});
        // The visitor sees the layout up to and including this equation; later equations may still
        // mark more variables as differential.
        visit(layout, layout.equations.size() - 1);
    }
    return layout;
}

BlockOrder::BlockOrder(math::core::SparseMatrix const& pattern, MatrixLayout const& layout,
                       std::vector<bool> const& equations, std::vector<bool> const& variables)
{
    math::core::Flags rows(pattern.m());
    // Equations and variables are chosen as wholes, so each flag is spread over all their rows or
    // columns. The pattern must have the row and column numbering of the layout.
    for (std::size_t row = 0; row < rows.size(); ++row)
        rows[row] = equations[layout.rowEquation[row]];
    math::core::Flags columns(pattern.n());
    for (std::size_t column = 0; column < columns.size(); ++column)
        columns[column] = variables[layout.variables.blockIndexOf(column)];

    mOrder = pattern.submatrix(rows, columns).dmperm();
    // Afterwards the permutations index the full pattern and the layout directly, with no
    // knowledge of what was chosen.
    to_full_numbering(mOrder.p, rows);
    to_full_numbering(mOrder.q, columns);
}

} // namespace mf::core::dm_common
