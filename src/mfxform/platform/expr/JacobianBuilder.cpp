#include "mfxform/platform/expr/JacobianBuilder.hpp"

#include "mfxform/platform/expr/Nodes.hpp"

namespace mf::core {

using math::core::SparseMatrix;

std::size_t JacobianBuilder::row(Expression const& e, std::optional<Expression> const& constant)
{
    std::size_t const firstRow = mRowCount;
    std::size_t const rows = mDifferentiate.expressionType()(e).numElements();
    for (SparseDerivative& derivative : mDifferentiate.sparse(e))
        mBlocks.push_back({firstRow, std::move(derivative)});
    if (constant)
        mConstants.push_back({firstRow, rows, *constant});
    mRowCount += rows;
    return firstRow;
}

SparseMatrix JacobianBuilder::evaluate(EntryFcn entryFcn, Vars const& variables) const
{
    SparseMatrix jacobian = evaluateKeepingZeros(entryFcn, variables);
    jacobian.squeeze();
    return jacobian;
}

SparseMatrix JacobianBuilder::evaluateKeepingZeros(EntryFcn entryFcn, Vars const& variables) const
{
    HashMap<Var, std::size_t> firstColumns;
    firstColumns.reserve(variables.size());
    std::size_t columnCount = 0;
    for (Var const& var : variables) {
        firstColumns.emplace(var, columnCount);
        columnCount += mDifferentiate.expressionType()(id(var)).numElements();
    }

    std::vector<SparseMatrix::Element> elements;
    for (Block const& block : mBlocks) {
        auto const firstColumn = firstColumns.find(block.derivative.var);
        if (firstColumn == firstColumns.end())
            continue;
        block.derivative.forEachNumber(entryFcn, [&](SparseDerivative::Entry const& entry, double number) {
            elements.push_back({block.firstRow + entry.row, firstColumn->second + entry.column, number});
        });
    }
    return {mRowCount, columnCount, elements};
}

SparseMatrix JacobianBuilder::evaluateConstant(EntryFcn entryFcn) const
{
    std::vector<double> column(mRowCount);
    for (RowConstant const& constant : mConstants) {
        Constant const numbers = entryFcn(ToArray(constant.value));
        bool const isRepeated = numbers.numElements() == 1;
        if (!isRepeated)
            lang::core::require_element_count(numbers.size(), constant.rows);
        for (std::size_t i = 0; i < constant.rows; ++i)
            column[constant.firstRow + i] = numbers.real(isRepeated ? 0 : i);
    }
    return SparseMatrix::fromDense(mRowCount, 1, column);
}

void JacobianBuilder::rewriteEntries(FunctionRef<Expression(Expression const&)> rewrite)
{
    for (Block& block : mBlocks)
        for (SparseDerivative::Entry& entry : block.derivative.entries)
            if (!entry.value.is(Kind::Constant))
                entry.value = rewrite(entry.value);
}

} // namespace mf::core
