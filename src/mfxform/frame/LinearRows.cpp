/*
 * Builds sums term by term from sparse matrix entries. The matrix functions walk the stored
 * entries and pass each to a function for a single row, and both of those share one rule for
 * signs.
 */
#include "mfxform/frame/LinearRows.hpp"

#include "mfxform/platform/expr/Algebra.hpp"

namespace mf::core {
namespace {

// With number -3 and term x, an absent row becomes -3 * x, while a row r becomes r - 3 * x.
void add_signed(std::optional<Expression>& row, double number, FunctionRef<Expression(double)> summand)
{
    if (!row)
        row = summand(number);
    else
        row = number >= 0 ? *row + summand(number) : *row - summand(-number);
}

} // namespace

void addScaledTerm(std::optional<Expression>& row, Expression const& term, double factor)
{
    add_signed(row, factor, [&](double number) { return number * term; });
}

void addConstantTerm(std::optional<Expression>& row, double number)
{
    add_signed(row, number, [](double literal) { return Expression(literal); });
}

void addMatrixTerms(OptionalExpressions& rows, math::core::SparseMatrix const& factors,
                    FunctionRef<std::optional<Expression>(std::size_t column)> termOf)
{
    for (std::size_t j = 0; j < factors.n(); ++j) {
        // The term is requested once per column, and not at all for a column without stored
        // entries.
        std::optional<Expression> const term = factors.column(j).empty() ? std::nullopt : termOf(j);
        if (!term)
            continue;
        for (auto const [row, factor] : factors.column(j))
            if (row < rows.size())
                addScaledTerm(rows[row], *term, factor);
    }
}

void addConstantTerms(OptionalExpressions& rows, math::core::SparseMatrix const& constants)
{
    // Only column 0 is read, so the matrix must have one.
    for (auto const [row, number] : constants.column(0))
        if (row < rows.size())
            addConstantTerm(rows[row], number);
}

} // namespace mf::core
