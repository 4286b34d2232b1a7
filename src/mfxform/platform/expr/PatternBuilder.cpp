#include "mfxform/platform/expr/PatternBuilder.hpp"

namespace mf::core {

void PatternBuilder::row(Expression const& e)
{
    std::size_t const end = mRowCount + mTypes(e).numElements();
    for (GeneralValuePath const& path : mUsedValues(e)) {
        std::vector<int>& rows = mRowsUsing[path];
        for (std::size_t row = mRowCount; row < end; ++row)
            rows.push_back(static_cast<int>(row));
    }
    mRowCount = end;
}

math::core::SparseMatrix PatternBuilder::evaluate(double value, Vars const& variables) const
{
    math::core::SparseMatrix pattern(mRowCount, 0);
    std::vector<double> values;
    for (Var const& var : variables) {
        std::span<int const> rows;
        if (auto const found = var.isTime() ? mRowsUsing.end() : mRowsUsing.find(var.path());
            found != mRowsUsing.end())
            rows = found->second;
        values.assign(rows.size(), value);
        for (std::size_t columns = type_of(var, mTypes).numElements(); columns > 0; --columns)
            pattern.appendColumn(rows, values);
    }
    return pattern;
}

} // namespace mf::core
