/*
 * Differentiates each expression once, so that the results can be evaluated many times. `row`
 * claims the next rows and files each derivative under its variable's position among the selected
 * ones: literal entries as plain numbers, the others as symbolic blocks. `evaluate` maps these
 * positions to columns of the caller's list and merges both stores, while `evaluateConstant` fills
 * one column from the constants kept by `row`.
 */
#include "mfxform/platform/expr/JacobianBuilder.hpp"

#include "mfxform/platform/expr/Nodes.hpp"

#include <limits>

namespace mf::core {

using math::core::SparseMatrix;

std::size_t JacobianBuilder::row(Expression const& e, std::optional<Expression> const& constant)
{
    std::size_t const firstRow = mRowCount;
    std::vector<SparseDerivative> derivatives = mDifferentiate.sparse(e);
    // Without derivatives there is no block to read the row count from, so the type gives it.
    // These rows must be counted all the same, or later expressions would move up.
    std::size_t const rows =
        derivatives.empty() ? mDifferentiate.expressionType()(e).numElements() : derivatives.front().rows;
    for (SparseDerivative& derivative : derivatives) {
        auto const variable = static_cast<std::uint32_t>(derivative.position);
        // Only a literal derivative lets its entries be read as constants. Its rows are stored as
        // matrix rows, with firstRow already added; a block keeps its own row numbers, and
        // `evaluate` adds firstRow.
        if (derivative.isLiteral())
            for (auto const& [row, column, value] : derivative.entries)
                mNumbers.push_back(
                    {variable, static_cast<std::uint32_t>(column), firstRow + row, value.constant().real()});
        else
            mBlocks.push_back({variable, firstRow, std::move(derivative)});
    }
    if (constant)
        mConstants.push_back({firstRow, rows, *constant});
    mRowCount += rows;
    return firstRow;
}

SparseMatrix JacobianBuilder::evaluate(EntryFcn entryFcn, Vars const& variables) const
{
    // Column 0 is a valid start, so the largest number marks a selected variable that the list
    // leaves out; its entries are skipped below.
    constexpr std::size_t unlisted = std::numeric_limits<std::size_t>::max();
    VarSet const& selected = mDifferentiate.vars();
    std::vector<std::size_t> firstColumns(selected.size(), unlisted);
    std::size_t columnCount = 0;
    for (Var const& var : variables) {
        if (auto const position = selected.position(var))
            firstColumns[*position] = columnCount;
        // Advances for unselected variables too: after one of 2 elements and an unselected one of
        // 3, the next variable starts at column 5.
        columnCount += type_of(var, mDifferentiate.expressionType()).numElements();
    }

    std::vector<SparseMatrix::Element> elements;
    elements.reserve(mNumbers.size() + mBlocks.size());
    for (Number const& number : mNumbers)
        if (std::size_t const first = firstColumns[number.variable]; first != unlisted)
            elements.push_back({number.row, first + number.column, number.value});
    for (Block const& block : mBlocks)
        if (std::size_t const first = firstColumns[block.variable]; first != unlisted)
            block.derivative.forEachNumber(
                entryFcn, [&](SparseDerivative::Entry const& entry, double number) {
                    elements.push_back({block.firstRow + entry.row, first + entry.column, number});
                });
    SparseMatrix jacobian(mRowCount, columnCount, elements);
    jacobian.squeeze();
    return jacobian;
}

SparseMatrix JacobianBuilder::evaluateConstant(EntryFcn entryFcn) const
{
    std::vector<double> column(mRowCount);
    for (RowConstant const& constant : mConstants) {
        Constant const numbers = entryFcn(ToArray(constant.value));
        bool const isRepeated = numbers.numElements() == 1;
        // The count is checked before elements are read by row. A single 5 for three rows skips
        // the check and gives 5, 5, 5.
        if (!isRepeated)
            lang::core::require_element_count(numbers.size(), constant.rows);
        for (std::size_t i = 0; i < constant.rows; ++i)
            column[constant.firstRow + i] = numbers.real(isRepeated ? 0 : i);
    }
    return SparseMatrix::fromDense(mRowCount, 1, column);
}

} // namespace mf::core
