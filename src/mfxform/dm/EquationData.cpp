#include "mfxform/dm/detail/EquationData.hpp"

#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"

#include <algorithm>

namespace mf::core::dm_common {
namespace {

Indices derivativePaths(Expression const& residual, ValueMap const& values,
                        ExpressionPredicate const& holdsDot, MatrixLayout const& layout)
{
    Indices variables;
    if (!holdsDot(residual))
        return variables;
    walk(residual, only(Kind::Dot, Kind::Reference), [&](Expression const& e, Walker& recurse) {
        if (e.is(Kind::Dot))
            variables.push_back(layout.variableOf(e.get<Dot>().id()));
        else if (holdsDot(e))
            recurse.definition(e.path(), *intermediate_definition(values, e.path()));
    });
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
    return static_cast<std::size_t>(block - variables.blocks().data());
}

MatrixLayout makeEquationData(System const& system, ExpressionType const& types, bool algebraicOnly)
{
    MatrixLayout layout;
    for (auto const& [path, value] : system.values())
        if (value.is<Continuous>())
            layout.variables.add(path, types);
    layout.isDifferential.resize(layout.variableCount());

    ExpressionPredicate const holdsDot = holding(Kind::Dot, system);
    for (Equation const& equation : system.equations()) {
        Indices derivatives = derivativePaths(equation.expression(), system.values(), holdsDot, layout);
        for (std::size_t const variable : derivatives)
            layout.isDifferential[variable] = true;
        std::size_t const offset = layout.rowEquation.size();
        std::size_t const size =
            algebraicOnly && !derivatives.empty() ? 0 : types(equation.expression()).numElements();
        layout.rowEquation.resize(offset + size, layout.equations.size());
        layout.equations.push_back({offset, size, std::move(derivatives)});
    }
    return layout;
}

BlockOrder::BlockOrder(math::core::SparseMatrix const& pattern, MatrixLayout const& layout,
                       std::vector<bool> const& equations, std::vector<bool> const& variables)
{
    math::core::Flags rows(pattern.m());
    for (std::size_t row = 0; row < rows.size(); ++row)
        rows[row] = equations[layout.rowEquation[row]];
    math::core::Flags columns(pattern.n());
    for (std::size_t column = 0; column < columns.size(); ++column)
        columns[column] = variables[layout.variables.blockIndexOf(column)];

    mOrder = pattern.submatrix(rows, columns).dmperm();
    to_full_numbering(mOrder.p, rows);
    to_full_numbering(mOrder.q, columns);
}

} // namespace mf::core::dm_common
