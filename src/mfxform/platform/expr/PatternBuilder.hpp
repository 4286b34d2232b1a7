#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/expr/UsedValues.hpp"
#include "mfxform/platform/expr/Var.hpp"
#include "mfxform/platform/math/SparseMatrix.hpp"

namespace mf::core {

/// Which expressions use which values, as a matrix laid out like that of a JacobianBuilder.
///
/// It differentiates nothing: every element of an expression is taken to depend on every element of
/// each value that `usedValues` finds in it, whatever the order of the listed variable. Time is no value.
class PatternBuilder {
public:
    PatternBuilder(ExpressionType types, UsedValues usedValues)
        : mTypes(std::move(types)), mUsedValues(std::move(usedValues))
    {
    }

    void row(Expression const& e);

    /// Every entry holds `value`.
    math::core::SparseMatrix evaluate(double value, Vars const& variables) const;

private:
    ExpressionType mTypes;
    UsedValues mUsedValues;
    std::size_t mRowCount = 0;
    HashMap<GeneralValuePath, std::vector<int>> mRowsUsing;
};

} // namespace mf::core
